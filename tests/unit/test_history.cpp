// Undo and redo: sequences of edits, undos and redos, each checked against
// the grid it must leave. A step undone or redone in part, or a redo kept
// after a new change, gives a grid that never was: every byte is compared,
// columns 64..66 and row 40 included.
#include "history.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "level.h"
#include "support/grid.h"

namespace {

// One operation of a sequence:
//   "C R V"  set cell (column C, row R) to V and commit (one step)
//   "L"      a load: half the grid's cells and a row's line feed at once
//   "H" "E"  hold a step open (a stroke begins) / release it (it ends)
//   "c"      commit without a change
//   "u" "r"  undo / redo; "u0" "r0" when they must find nothing to do
struct Op {
    std::string what;
};

struct Case {
    const char *name;
    std::vector<std::string> ops;
    // The grids the sequence must pass through: after each op, the index of
    // the grid among those seen so far (0: the start), -1 for a new one.
    std::vector<int> grids;
};

void load_like(void)
{
    for (int r = 0; r < LEVEL_ROWS; r += 2)
        for (int c = 0; c < LEVEL_COLS; c++)
            LEVEL[r][c] = (signed char)((r + c) % 7);
    LEVEL[5][64] = '\n';
    LEVEL[5][65] = 0;
}

bool apply(const std::string &op)
{
    int c, r, v;
    if (sscanf(op.c_str(), "%d %d %d", &c, &r, &v) == 3) {
        LEVEL[r][c] = (signed char)v;
        history_commit();
    } else if (op == "L") {
        load_like();
        history_commit();
    } else if (op == "H") {
        history_hold();
    } else if (op == "E") {
        history_release();
    } else if (op == "c") {
        history_commit();
    } else if (op == "u" || op == "u0") {
        return history_undo() == (op == "u");
    } else if (op == "r" || op == "r0") {
        return history_redo() == (op == "r");
    } else if (op.rfind("set ", 0) == 0 && sscanf(op.c_str() + 4, "%d %d %d", &c, &r, &v) == 3) {
        LEVEL[r][c] = (signed char)v; // a change inside a held step, no commit
    }
    return true;
}

TEST(History, SequencesGiveBackExactlyTheGridsTheyPassed)
{
    const Case cases[] = {
        {"undo steps back one step at a time, redo forward again",
         {"1 1 3", "2 1 4", "u", "u", "u0", "r", "r", "r0"}, {-1, -1, 1, 0, 0, 1, 2, 2}},
        {"a new change drops the redo steps",
         {"1 1 3", "2 1 4", "u", "5 5 6", "r0", "u", "u", "u0"}, {-1, -1, 1, -1, 3, 1, 0, 0}},
        {"a load is one step, the bytes beyond the cells with it",
         {"1 1 3", "L", "u", "r", "u", "u"}, {-1, -1, 1, 2, 1, 0}},
        {"a commit without a change is no step", {"1 1 3", "c", "c", "u", "u0"}, {-1, 1, 1, 0, 0}},
        {"the same cell changed back and forth: each change a step",
         {"1 1 3", "1 1 0", "1 1 3", "u", "u", "u"}, {-1, 0, 1, 0, 1, 0}},
        {"a held step spans commits and changes inside it",
         {"4 4 1", "H", "set 5 5 2", "c", "set 6 6 2", "c", "E", "u", "r", "u", "u"},
         {-1, 1, -1, 2, -1, 3, 3, 1, 3, 1, 0}},
        {"a held step that changed nothing is no step", {"4 4 1", "H", "c", "E", "u", "u0"},
         {-1, 1, 1, 1, 0, 0}},
        {"the commit after an undo or a redo makes no step of it",
         {"1 1 3", "2 2 4", "u", "c", "u", "c", "r", "c", "r", "r0"},
         {-1, -1, 1, 1, 0, 0, 1, 1, 2, 2}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(k.ops.size(), k.grids.size());
        memset(LEVEL, 0, sizeof LEVEL);
        history_clear();
        history_mark();
        std::vector<Grid> seen = {current_grid()};
        for (size_t i = 0; i < k.ops.size(); i++) {
            SCOPED_TRACE("after op " + std::to_string(i) + " \"" + k.ops[i] + "\"");
            ASSERT_TRUE(apply(k.ops[i])) << "undo or redo found (or missed) a step";
            Grid now = current_grid();
            if (k.grids[i] < 0) {
                seen.push_back(now);
                continue;
            }
            ASSERT_LT(k.grids[i], (int)seen.size());
            EXPECT_EQ(memcmp(now.c, seen[k.grids[i]].c, sizeof now.c), 0)
                << "not grid " << k.grids[i];
        }
        EXPECT_FALSE(history_held());
    }
    memset(LEVEL, 0, sizeof LEVEL);
    history_clear();
}

} // namespace
