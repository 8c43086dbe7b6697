// The editor's clipboard: C, X and V on the grid with their messages, inside
// the editor alone and through the X clipboard of an Xvfb of the test's own,
// with xclip as the other program.
#include "clipboard.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "level.h"
#include "support/clipboard_x.h"
#include "sys_timer.h"

namespace {

// The cells of a rectangle as lines of digits, '.' for an empty cell.
std::vector<std::string> picture(int left, int top, int cols, int rows)
{
    std::vector<std::string> lines;
    for (int r = top; r < top + rows; r++) {
        std::string s;
        for (int c = left; c < left + cols; c++)
            s += LEVEL[r][c] == 0 ? '.' : (char)('0' + LEVEL[r][c]);
        lines.push_back(s);
    }
    return lines;
}

void draw_room()
{
    clear_level();
    const char *room[] = {"1111", "1..1", "1111"};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
            LEVEL[10 + r][20 + c] = room[r][c] == '.' ? 0 : 1;
}

// Without a display: the region stays in the editor, and a paste is done at
// once, clipped at the grid's edges.
TEST(ClipboardInside, CutAndPasteMoveARegion)
{
    ASSERT_EQ(sys_clipboard_fd(), -1);
    draw_room();
    clip_outcome o = clipboard_copy({20, 10, 4, 3});
    EXPECT_EQ(o.changed, 0);
    EXPECT_STREQ(o.message, "copied 4 x 3");

    o = clipboard_cut({20, 10, 4, 3});
    EXPECT_EQ(o.changed, 10);
    EXPECT_STREQ(o.message, "cut 4 x 3");
    EXPECT_EQ(picture(20, 10, 4, 3), (std::vector<std::string>{"....", "....", "...."}));

    ASSERT_TRUE(clipboard_paste(61, 38, 0, &o));
    EXPECT_EQ(o.changed, 4);
    EXPECT_STREQ(o.message, "pasted 3 x 2 at 61, 38");
    EXPECT_EQ(picture(61, 38, 3, 2), (std::vector<std::string>{"111", "1.."}));
    EXPECT_FALSE(clipboard_waiting());
}

class ClipboardX : public ClipboardOnX {
  protected:
    // The frame loop's call, while other programs run.
    static void frame()
    {
        clip_outcome o;
        clipboard_tick(sys_now_ms(), &o);
    }

    // A V: pastes at once or after the frames that take the answer.
    static clip_outcome paste(int column, int row)
    {
        clip_outcome o = {-1, "no outcome"};
        if (clipboard_paste(column, row, sys_now_ms(), &o))
            return o;
        for (double until = now_seconds() + 5; now_seconds() < until; usleep(2000))
            if (clipboard_tick(sys_now_ms(), &o))
                break;
        return o;
    }
};

TEST_F(ClipboardX, CopyAndCutOfferTheRegionAsGlyphRows)
{
    draw_room();
    LEVEL[11][21] = 6;
    LEVEL[11][22] = -60; // a value no block type has: the placeholder
    EXPECT_STREQ(clipboard_copy({20, 10, 4, 3}).message, "copied 4 x 3");
    Ran r = xclip_out("UTF8_STRING", frame);
    ASSERT_TRUE(r.ended) << "xclip got no answer";
    EXPECT_EQ(r.out, "\u2588\u2588\u2588\u2588\n\u2588@\u00b7\u2588\n\u2588\u2588\u2588\u2588\n");

    EXPECT_STREQ(clipboard_cut({20, 11, 2, 1}).message, "cut 2 x 1");
    EXPECT_EQ(xclip_out("UTF8_STRING", frame).out, "\u2588@\n");
    EXPECT_EQ(picture(20, 11, 2, 1), (std::vector<std::string>{".."}));

    // Our own region pastes without asking anyone.
    clip_outcome o;
    ASSERT_TRUE(clipboard_paste(0, 0, sys_now_ms(), &o));
    EXPECT_STREQ(o.message, "pasted 2 x 1 at 0, 0");
}

// V takes another program's text, refuses what is no region with the grid
// left as it was, and keeps the last text taken for when that program is
// gone.
TEST_F(ClipboardX, PastesAnotherProgramsText)
{
    const struct {
        const char *name;
        std::string text;
        const char *target;
        int column, row;
        const char *message;
        std::vector<std::string> cells; // from column, row on
    } cases[] = {
        {"glyphs", "#@\n\u2588\u2588\n", "UTF8_STRING", 30, 8, "pasted 2 x 2 at 30, 8",
         {"56", "11"}},
        {"clipped at the corner", "1234\r\n5612\r\n", "UTF8_STRING", 62, 39,
         "pasted 2 x 1 at 62, 39", {"12"}},
        {"a line too long", std::string(70, '3'), "UTF8_STRING", 0, 5,
         "pasted 64 x 1 at 0, 5 (text cut to 64 x 1)", {std::string(64, '3')}},
        {"a letter", "##\n#q#\n", "UTF8_STRING", 30, 8,
         "clipboard: not a level region: 'q' at line 2, column 2", {"..", ".."}},
        {"a picture", "\x89PNG", "image/png", 30, 8, "clipboard: no text", {"..", ".."}},
    };
    for (const auto &k : cases) {
        clear_level();
        pid_t xclip = offer_with_xclip(k.text, k.target, frame);
        ASSERT_TRUE(xclip) << k.name << ": xclip -i took no clipboard";
        clip_outcome o = paste(k.column, k.row);
        EXPECT_STREQ(o.message, k.message) << k.name;
        int cols = (int)k.cells[0].size(), rows = (int)k.cells.size();
        EXPECT_EQ(picture(k.column, k.row, cols, rows), k.cells) << k.name;
        int blocks = 0;
        for (const std::string &line : k.cells)
            for (char c : line)
                blocks += c != '.';
        EXPECT_EQ(o.changed, blocks) << k.name;
        end_program(xclip);
    }
    // xclip gone, no one owns the clipboard: the last region taken from it.
    for (double until = now_seconds() + 5; owner() != None && now_seconds() < until;)
        usleep(5000);
    clear_level();
    clip_outcome o = paste(1, 1);
    EXPECT_STREQ(o.message, "pasted 63 x 1 at 1, 1");
}

// An owner that never answers: a second later the paste ends, nothing
// changed, and the frames went on meanwhile.
TEST_F(ClipboardX, SilentOwnerChangesNothing)
{
    take_clipboard_and_stay_silent();
    draw_room();
    clip_outcome o = {-1, ""};
    ASSERT_FALSE(clipboard_paste(0, 0, 1000, &o));
    EXPECT_TRUE(clipboard_waiting());
    EXPECT_FALSE(clipboard_tick(1999, &o));
    ASSERT_TRUE(clipboard_tick(2000, &o));
    EXPECT_STREQ(o.message, "clipboard: no answer");
    EXPECT_EQ(o.changed, 0);
    EXPECT_FALSE(clipboard_waiting());
    EXPECT_EQ(picture(20, 10, 4, 3), (std::vector<std::string>{"1111", "1..1", "1111"}));
}

} // namespace
