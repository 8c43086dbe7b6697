// A region as the text of quorlmap text and back: what is written for every
// kind of cell, the forms of text other programs hand over, what is cut, and
// where a text that is no region is refused.
#include "region_text.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "region.h"

namespace {

// The test's own spelling of the block characters and the placeholder.
const char *const GLYPH[] = {" ", "\u2588", "\u2593", "\u2592", "\u2591", "#", "@"};
const char *const NO_BLOCK = "\u00b7";

// The region's rows as lines of digits, '.' for empty, '?' for any other.
std::vector<std::string> rows_of(const region &g)
{
    std::vector<std::string> lines;
    for (int r = 0; r < g.height; r++) {
        std::string s;
        for (int c = 0; c < g.width; c++) {
            int v = g.cells[r][c];
            s += v == 0 ? '.' : v > 0 && v < BLOCK_TYPES ? (char)('0' + v) : '?';
        }
        lines.push_back(s);
    }
    return lines;
}

std::string text_of(const region &g)
{
    char out[REGION_TEXT_SIZE];
    int n = region_text(&g, out);
    EXPECT_EQ(n, (int)strlen(out));
    return std::string(out, n);
}

TEST(RegionText, WritesRowsOfGlyphsAndThePlaceholder)
{
    region g;
    memset(&g, 0, sizeof g);
    g.width = 8;
    g.height = 2;
    for (int c = 0; c < BLOCK_TYPES; c++)
        g.cells[0][c] = (signed char)c;
    g.cells[0][7] = -60; // a byte no block type has
    g.cells[1][0] = 10;
    g.cells[1][1] = 5; // and six empty cells: trailing spaces are kept
    std::string want = std::string(" ") + GLYPH[1] + GLYPH[2] + GLYPH[3] + GLYPH[4] + "#@" +
                       NO_BLOCK + "\n" + NO_BLOCK + "#      \n";
    EXPECT_EQ(text_of(g), want);

    // The largest region, every cell three bytes: the buffer's size.
    g.width = LEVEL_COLS;
    g.height = LEVEL_ROWS;
    memset(g.cells, 1, sizeof g.cells);
    EXPECT_EQ(text_of(g).size() + 1, (size_t)REGION_TEXT_SIZE);
}

TEST(RegionText, ReadsBackWhatItWrites)
{
    region g;
    memset(&g, 0, sizeof g);
    g.width = LEVEL_COLS;
    g.height = LEVEL_ROWS;
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            g.cells[r][c] = (signed char)((r * 5 + c * 3) % BLOCK_TYPES);
    g.cells[7][9] = 10;
    std::string text = text_of(g);
    region back;
    region_reading how;
    ASSERT_TRUE(read_region_text(text.data(), (long)text.size(), &back, &how)) << how.why;
    EXPECT_EQ(how.cut, 0);
    EXPECT_EQ(rows_of(back), rows_of(g));
    EXPECT_EQ(back.cells[7][9], 10) << "the placeholder reads as quorlmap reads it";
}

std::string times(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += s;
    return out;
}

// The forms text takes in other programs: a text editor's selection (trailing
// spaces stripped or kept, a final line feed or none), CR LF, a byte order
// mark, digits and dots typed by hand, lines and rows past the grid.
TEST(RegionText, ReadsTheFormsOtherProgramsHandOver)
{
    const std::string b = GLYPH[1];
    const struct {
        const char *name;
        std::string text;
        std::vector<std::string> rows;
        int cut;
    } cases[] = {
        {"glyphs", b + GLYPH[2] + "\n" + GLYPH[3] + GLYPH[4] + "\n", {"12", "34"}, 0},
        {"digits and dots", "0123\n.56.\n", {".123", ".56."}, 0},
        {"CR LF", "#@\r\n@#\r\n", {"56", "65"}, 0},
        {"byte order mark", "\xEF\xBB\xBF#\n", {"5"}, 0},
        {"no final line feed", "##\n#", {"55", "5."}, 0},
        {"trailing spaces kept", "#  \n#\n", {"5..", "5.."}, 0},
        {"a blank line inside", "#\n\n#\n", {"5", ".", "5"}, 0},
        {"only spaces", "   ", {"..."}, 0},
        {"65 cells, the last empty", times("#", 64) + ".\n", {times("5", 64)}, 0},
        {"65 cells, the last a block", times("#", 64) + "@\n", {times("5", 64)},
         REGION_CUT_COLUMNS},
        {"41 lines, the last blank", times("#\n", 40) + "  \n",
         std::vector<std::string>(40, "5"), 0},
        {"41 lines, the last a block", times("#\n", 40) + "#\n",
         std::vector<std::string>(40, "5"), REGION_CUT_ROWS},
        {"both cut", times(times("1", 70) + "\n", 45),
         std::vector<std::string>(40, times("1", 64)), REGION_CUT_COLUMNS | REGION_CUT_ROWS},
    };
    for (const auto &k : cases) {
        region g;
        region_reading how;
        ASSERT_TRUE(read_region_text(k.text.data(), (long)k.text.size(), &g, &how))
            << k.name << ": " << how.why;
        EXPECT_EQ(rows_of(g), k.rows) << k.name;
        EXPECT_EQ(how.cut, k.cut) << k.name;
    }
}

// A text holding anything else is refused at its first fault, named so that
// the message line's font can show it, with nothing of it taken.
TEST(RegionText, RefusesOtherTextNamingItsFirstFault)
{
    const std::string blocks = times(GLYPH[1], 2);
    const struct {
        const char *name;
        std::string text;
        const char *why;
    } cases[] = {
        {"a letter", "#@#@#@\n#@#@#@q\n",
         "not a level region: 'q' at line 2, column 7"},
        {"after three-byte glyphs", blocks + "x", "not a level region: 'x' at line 1, column 3"},
        {"after a byte order mark", "\xEF\xBB\xBF#x", "not a level region: 'x' at line 1, column 2"},
        {"a digit past 6", "#7", "not a level region: '7' at line 1, column 2"},
        {"a tab", "#\t#", "not a level region: U+0009 at line 1, column 2"},
        {"a lone CR", "#\r#\n", "not a level region: U+000D at line 1, column 2"},
        {"a no-break space", "#\u00a0#", "not a level region: U+00A0 at line 1, column 2"},
        {"a letter of another script", blocks + "\u00e9",
         "not a level region: U+00E9 at line 1, column 3"},
        {"a byte order mark inside", "#\n\xEF\xBB\xBF#",
         "not a level region: U+FEFF at line 2, column 1"},
        {"past column 64 too", times("#", 70) + "x", "not a level region: 'x' at line 1, column 71"},
        {"past line 40 too", times("#\n", 44) + "x", "not a level region: 'x' at line 45, column 1"},
        {"a stray byte", "# \xC4 #", "not a level region: not UTF-8 text at line 1, column 3"},
        {"a sequence cut short", blocks + "\xE2\x96",
         "not a level region: not UTF-8 text at line 1, column 3"},
        {"an overlong form", "\xC0\xAF", "not a level region: not UTF-8 text at line 1, column 1"},
        {"a surrogate", "#\xED\xA0\x80", "not a level region: not UTF-8 text at line 1, column 2"},
        {"nothing", "", "not a level region: no cells"},
        {"line feeds only", "\n\n", "not a level region: no cells"},
        {"a byte order mark only", "\xEF\xBB\xBF", "not a level region: no cells"},
    };
    for (const auto &k : cases) {
        region g;
        memset(&g, 0x33, sizeof g);
        region was = g;
        region_reading how;
        EXPECT_FALSE(read_region_text(k.text.data(), (long)k.text.size(), &g, &how)) << k.name;
        EXPECT_STREQ(how.why, k.why) << k.name;
        EXPECT_EQ(memcmp(&g, &was, sizeof g), 0) << k.name << ": the region changed";
    }
    region g;
    region_reading how;
    ASSERT_FALSE(read_region_text("##\n#q#", 6, &g, &how));
    EXPECT_EQ(how.line, 2);
    EXPECT_EQ(how.column, 2);
}

} // namespace
