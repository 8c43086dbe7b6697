// Rectangles of cells: the selection from anchor and cursor, and copy, cut,
// paste, empty, fill and outline on the grid, each seen as a picture of the
// cells around it, with the bytes past the cells watched.
#include "region.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "level.h"

namespace {

const signed char GUARD = 0x55; // columns 64..66 and row 40: never touched

void clear_with_guard()
{
    memset(LEVEL, GUARD, sizeof LEVEL);
    clear_level();
}

bool guard_intact()
{
    for (int r = 0; r <= LEVEL_ROWS; r++)
        for (int c = r == LEVEL_ROWS ? 0 : LEVEL_COLS; c < LEVEL_ROW_BYTES; c++)
            if (LEVEL[r][c] != GUARD)
                return false;
    return true;
}

// The cells of rows [top, top + rows) and columns [left, left + cols) as
// lines of digits, '.' for an empty cell, '?' for any other value.
std::vector<std::string> picture(int left, int top, int cols, int rows)
{
    std::vector<std::string> lines;
    for (int r = top; r < top + rows; r++) {
        std::string s;
        for (int c = left; c < left + cols; c++) {
            int v = LEVEL[r][c];
            s += v == 0 ? '.' : v > 0 && v < BLOCK_TYPES ? (char)('0' + v) : '?';
        }
        lines.push_back(s);
    }
    return lines;
}

// Draws lines of the same form into the grid from (left, top).
void draw(int left, int top, const std::vector<std::string> &lines)
{
    for (size_t r = 0; r < lines.size(); r++)
        for (size_t c = 0; c < lines[r].size(); c++)
            LEVEL[top + r][left + c] = lines[r][c] == '.' ? 0 : (signed char)(lines[r][c] - '0');
}

bool same_rect(cell_rect a, cell_rect b)
{
    return a.column == b.column && a.row == b.row && a.width == b.width && a.height == b.height;
}

std::string str(cell_rect r)
{
    return std::to_string(r.column) + "," + std::to_string(r.row) + " " +
           std::to_string(r.width) + "x" + std::to_string(r.height);
}

TEST(Region, SelectionRectFromEitherCorner)
{
    const struct {
        int ac, ar, cc, cr;
        cell_rect want;
    } cases[] = {
        {5, 7, 5, 7, {5, 7, 1, 1}},       // no move yet: the anchor's cell
        {2, 3, 9, 4, {2, 3, 8, 2}},       // cursor right and down
        {9, 4, 2, 3, {2, 3, 8, 2}},       // cursor left and up
        {9, 3, 2, 4, {2, 3, 8, 2}},       // cursor left and down
        {2, 4, 9, 3, {2, 3, 8, 2}},       // cursor right and up
        {0, 0, 63, 39, {0, 0, 64, 40}},   // the whole grid
        {-4, 50, 70, 38, {0, 38, 64, 2}}, // corners past the grid are clipped to it
    };
    for (const auto &k : cases) {
        cell_rect got = selection_rect(k.ac, k.ar, k.cc, k.cr);
        EXPECT_TRUE(same_rect(got, k.want))
            << k.ac << "," << k.ar << " to " << k.cc << "," << k.cr << ": " << str(got);
    }
}

// Shift held through moves keeps the first move's start as the anchor; a
// move without Shift ends the selection; C without one takes the cursor.
TEST(Region, SelectionFollowsShiftMoves)
{
    selection s = {0, 0, 0};
    EXPECT_TRUE(same_rect(selected_cells(&s, 10, 20), {10, 20, 1, 1}));

    selection_before_move(&s, 10, 20, 1); // Shift+Right from 10, 20
    selection_before_move(&s, 11, 20, 1); // Shift+Down from 11, 20
    selection_before_move(&s, 11, 21, 1); // Shift+Left from 11, 21
    EXPECT_TRUE(same_rect(selected_cells(&s, 10, 21), {10, 20, 1, 2}));
    EXPECT_TRUE(same_rect(selected_cells(&s, 4, 15), {4, 15, 7, 6}));

    selection_before_move(&s, 10, 21, 0); // a plain move
    EXPECT_FALSE(s.on);
    EXPECT_TRUE(same_rect(selected_cells(&s, 11, 21), {11, 21, 1, 1}));

    start_selection(&s, 30, 8); // a Shift drag pressed at 30, 8
    selection_before_move(&s, 35, 9, 1);
    EXPECT_TRUE(same_rect(selected_cells(&s, 35, 10), {30, 8, 6, 3}));
    end_selection(&s);
    EXPECT_FALSE(s.on);
}

TEST(Region, CopyAndCutTakeCellsAsTheyAre)
{
    clear_with_guard();
    draw(61, 37, {"12.", "3?4", "56."});
    LEVEL[38][62] = -60; // a byte no block type has, as a loaded file leaves it
    region clip;
    memset(&clip, 0x7F, sizeof clip);
    copy_cells({61, 37, 3, 3}, &clip);
    ASSERT_EQ(clip.width, 3);
    ASSERT_EQ(clip.height, 3);
    const signed char want[3][3] = {{1, 2, 0}, {3, -60, 4}, {5, 6, 0}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(clip.cells[r][c], want[r][c]) << r << "," << c;
    EXPECT_EQ(picture(61, 37, 3, 3), (std::vector<std::string>{"12.", "3?4", "56."}));

    region cut;
    EXPECT_EQ(cut_cells({61, 37, 3, 3}, &cut), 7);
    EXPECT_EQ(memcmp(cut.cells[1], clip.cells[1], 3), 0);
    EXPECT_EQ(picture(61, 37, 3, 3), (std::vector<std::string>{"...", "...", "..."}));
    EXPECT_EQ(cut_cells({61, 37, 3, 3}, &cut), 0) << "nothing left to empty";
    EXPECT_EQ(cut.width * cut.height, 9) << "an empty region is still copied";
    EXPECT_TRUE(guard_intact());
}

region region_of(const std::vector<std::string> &lines)
{
    region g;
    memset(&g, 0, sizeof g);
    g.height = (int)lines.size();
    g.width = (int)lines[0].size();
    for (int r = 0; r < g.height; r++)
        for (int c = 0; c < g.width; c++)
            g.cells[r][c] = lines[r][c] == '.' ? 0 : (signed char)(lines[r][c] - '0');
    return g;
}

// A paste lands its top-left cell at the cursor and stops at the grid's
// right and bottom edges, saying the size that landed.
TEST(Region, PasteClipsAtTheRightAndBottomEdges)
{
    const region clip = region_of({"123", "4.5", "666"});
    const struct {
        const char *name;
        int column, row;
        cell_rect at;
        int changed; // the region's empty cell changes nothing
        std::vector<std::string> around; // columns column-1.., rows row-1.., within the grid
    } cases[] = {
        {"inside", 10, 5, {10, 5, 3, 3}, 8, {".....", ".123.", ".4.5.", ".666.", "....."}},
        {"right edge", 62, 5, {62, 5, 2, 3}, 5, {"...", ".12", ".4.", ".66", "..."}},
        {"bottom edge", 10, 38, {10, 38, 3, 2}, 5, {".....", ".123.", ".4.5."}},
        {"corner", 63, 39, {63, 39, 1, 1}, 1, {"..", ".1"}},
    };
    for (const auto &k : cases) {
        clear_with_guard();
        paste_result p = paste_region(&clip, k.column, k.row);
        EXPECT_TRUE(same_rect(p.at, k.at)) << k.name << ": " << str(p.at);
        EXPECT_EQ(p.changed, k.changed) << k.name;
        int cols = (int)k.around[0].size(), rows = (int)k.around.size();
        EXPECT_EQ(picture(k.column - 1, k.row - 1, cols, rows), k.around) << k.name;
        EXPECT_TRUE(guard_intact()) << k.name;
        EXPECT_EQ(paste_region(&clip, k.column, k.row).changed, 0) << k.name << ": again";
    }
}

// Pasting empties what lies under the region's empty cells, and a value no
// block type has lands as an empty cell: S writes no byte for one.
TEST(Region, PasteWritesEmptyCellsAndNoStrayValues)
{
    clear_with_guard();
    draw(0, 0, {"2222", "2222"});
    region clip = region_of({"1..1", "...."});
    clip.cells[1][2] = 10; // what the text form's placeholder reads as
    clip.cells[1][3] = -60;
    paste_result p = paste_region(&clip, 0, 0);
    EXPECT_EQ(p.changed, 8);
    EXPECT_EQ(picture(0, 0, 4, 2), (std::vector<std::string>{"1..1", "...."}));
}

TEST(Region, EmptyAndFillCountWhatChanged)
{
    clear_with_guard();
    draw(60, 38, {"1.3.", "4?.6"});
    LEVEL[39][61] = 77;
    EXPECT_EQ(fill_cells({60, 38, 4, 2}, 3), 7);
    EXPECT_EQ(picture(59, 37, 5, 3), (std::vector<std::string>{".....", ".3333", ".3333"}));
    EXPECT_EQ(fill_cells({60, 38, 4, 2}, 3), 0);
    EXPECT_EQ(empty_cells({61, 38, 2, 2}), 4);
    EXPECT_EQ(picture(59, 37, 5, 3), (std::vector<std::string>{".....", ".3..3", ".3..3"}));
    EXPECT_EQ(empty_cells({61, 38, 2, 2}), 0);
    EXPECT_TRUE(guard_intact());
}

// The border cells only, the inside as it was: a rectangle one cell wide or
// high is a line, one cell is a cell.
TEST(Region, OutlineDrawsTheBorderCells)
{
    const struct {
        const char *name;
        cell_rect r;
        std::vector<std::string> want; // columns 0..6, rows 0..4
    } cases[] = {
        {"1 x 1", {2, 2, 1, 1}, {"2222222", "2222222", "2252222", "2222222", "2222222"}},
        {"1 x 3", {2, 1, 1, 3}, {"2222222", "2252222", "2252222", "2252222", "2222222"}},
        {"4 x 1", {1, 2, 4, 1}, {"2222222", "2222222", "2555522", "2222222", "2222222"}},
        {"2 x 2", {1, 1, 2, 2}, {"2222222", "2552222", "2552222", "2222222", "2222222"}},
        {"5 x 4", {1, 0, 5, 4}, {"2555552", "2522252", "2522252", "2555552", "2222222"}},
    };
    for (const auto &k : cases) {
        clear_with_guard();
        fill_cells({0, 0, 7, 5}, 2);
        int border = 0;
        for (const std::string &line : k.want)
            for (char c : line)
                border += c == '5';
        EXPECT_EQ(outline_cells(k.r, 5), border) << k.name;
        EXPECT_EQ(picture(0, 0, 7, 5), k.want) << k.name;
        EXPECT_EQ(outline_cells(k.r, 5), 0) << k.name << ": again";
    }
    clear_with_guard();
    EXPECT_EQ(outline_cells({60, 37, 4, 3}, 6), 10) << "at the grid's corner";
    EXPECT_EQ(picture(60, 37, 4, 3), (std::vector<std::string>{"6666", "6..6", "6666"}));
    EXPECT_TRUE(guard_intact());
}

} // namespace
