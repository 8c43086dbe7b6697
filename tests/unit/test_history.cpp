// Undo and redo: sequences of edits, undos and redos, each checked against
// the grid it must leave. A step undone or redone in part, or a redo kept
// after a new change, gives a grid that never was: every byte is compared,
// columns 64..66 and row 40 included.
#include "history.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "level.h"
#include "message.h"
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

// Every byte of LEVEL set from a seed, row 40 and columns 64..66 too, none 0:
// a grid no step could give back by chance.
void seeded_grid(unsigned seed)
{
    unsigned v = seed * 2654435761u + 1;
    for (size_t i = 0; i < sizeof LEVEL; i++) {
        v = v * 1103515245u + 12345u;
        (&LEVEL[0][0])[i] = (signed char)(1 + (v >> 16) % 200);
    }
}

bool grid_is(const Grid &g)
{
    return memcmp(LEVEL, g.c, sizeof g.c) == 0;
}

// The bytes of rows r0..r1, columns c0..c1 whose offset in LEVEL is a
// multiple of `every`, each changed to another value.
struct Change {
    const char *name;
    int r0, r1, c0, c1, every;
    size_t most; // the step's cost at most, in bytes
};

void change_bytes(const Change &k)
{
    for (int r = k.r0; r <= k.r1; r++)
        for (int c = k.c0; c <= k.c1; c++)
            if ((r * LEVEL_ROW_BYTES + c) % k.every == 0)
                LEVEL[r][c] = (signed char)(LEVEL[r][c] + 1 + c % 3);
}

TEST(History, AStepCostsAtMostAGridAndGivesBackEveryByte)
{
    const size_t grid = sizeof LEVEL, little = 64; // a run's head, glibc's block, a slot
    const Change cases[] = {
        {"every byte of LEVEL", 0, 40, 0, 66, 1, grid + little},
        {"a whole-grid fill: every cell", 0, 39, 0, 63, 1, grid + little},
        {"every second byte", 0, 40, 0, 66, 2, grid + little},
        {"every fourth byte", 0, 40, 0, 66, 4, grid + little},
        {"every fifth byte", 0, 40, 0, 66, 5, grid + little},
        {"every sixth byte", 0, 40, 0, 66, 6, grid + little},
        {"columns 64 to 66 of every row", 0, 40, 64, 66, 1, grid + little},
        {"the first byte", 0, 0, 0, 0, 1, little},
        {"the last byte, row 40's", 40, 40, 66, 66, 1, little},
        {"one cell in the middle", 20, 20, 31, 31, 1, little},
        {"a row of cells", 7, 7, 0, 63, 1, 64 + little},
    };
    for (const Change &k : cases) {
        SCOPED_TRACE(k.name);
        history_clear();
        seeded_grid(3);
        history_mark();
        Grid before = current_grid();
        change_bytes(k);
        Grid after = current_grid();
        history_commit();
        EXPECT_LE(history_bytes(), k.most);
        for (int round = 0; round < 2; round++) {
            ASSERT_TRUE(history_undo());
            EXPECT_TRUE(grid_is(before)) << "undo, round " << round;
            ASSERT_TRUE(history_redo());
            EXPECT_TRUE(grid_is(after)) << "redo, round " << round;
        }
    }
    history_clear();
    memset(LEVEL, 0, sizeof LEVEL);
}

// Undoes every step kept, checking each grid against those seen (the last
// the grid now), then redoes them all; returns how many there were.
int undo_all_and_redo(const std::vector<Grid> &seen)
{
    int undos = 0;
    while (history_undo()) {
        undos++;
        if (undos >= (int)seen.size()) {
            ADD_FAILURE() << "more undos than steps";
            return undos;
        }
        EXPECT_TRUE(grid_is(seen[seen.size() - 1 - undos])) << "undo " << undos;
    }
    for (int i = 0; i < undos; i++)
        EXPECT_TRUE(history_redo());
    EXPECT_FALSE(history_redo());
    EXPECT_TRUE(grid_is(seen.back())) << "after the redos";
    return undos;
}

// Each a grid of its own in every byte: one whole-grid step after the other,
// the whole history checked after each.
std::vector<Grid> whole_grid_steps(int count)
{
    std::vector<Grid> seen = {current_grid()};
    for (int i = 1; i <= count && !testing::Test::HasFailure(); i++) {
        seeded_grid(100 + i);
        history_commit();
        seen.push_back(current_grid());
        undo_all_and_redo(seen);
    }
    return seen;
}

TEST(History, ABoundKeepsTheNewestStepsThatFitAndIsToldOnce)
{
    struct Bound {
        const char *name;
        double steps; // the bound, in whole-grid steps
        int made;     // the steps made
        int undos;    // the steps kept
    };
    const Bound cases[] = {
        {"ten steps", 10, 30, 10},
        {"ten steps, through many times the room of the steps' array", 10, 500, 10},
        {"two and a half steps", 2.5, 30, 2},
        {"one step", 1, 30, 1},
        {"none: the newest step is kept all the same", 0, 30, 1},
        {"room for more than were made: none dropped, nothing told", 1000, 130, 130},
    };
    history_clear();
    seeded_grid(1);
    history_mark();
    whole_grid_steps(1);
    const size_t step = history_bytes();
    for (const Bound &k : cases) {
        SCOPED_TRACE(k.name);
        history_clear();
        seeded_grid(1);
        history_mark();
        history_set_limit((size_t)(k.steps * step));
        say("%s", ""); // no message left by the case before
        testing::internal::CaptureStderr();
        std::vector<Grid> seen = whole_grid_steps(k.made);
        std::string err = testing::internal::GetCapturedStderr();
        const bool dropped = k.undos < k.made;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), dropped) << err;
        EXPECT_EQ(err.rfind("quorled: the undo history is full (", 0) == 0, dropped) << err;
        EXPECT_EQ(strstr(message_text(), "undo history is full") != nullptr, dropped)
            << message_text();
        EXPECT_LE(history_bytes(), std::max((size_t)(k.steps * step), step));
        EXPECT_EQ(undo_all_and_redo(seen), k.undos);
        // A new step after undoing them all: the undone ones are freed.
        while (history_undo()) {
        }
        LEVEL[0][0]++;
        history_commit();
        EXPECT_LE(history_bytes(), 64u);
    }
    history_set_limit(HISTORY_LIMIT);
    history_clear();
    memset(LEVEL, 0, sizeof LEVEL);
}

} // namespace
