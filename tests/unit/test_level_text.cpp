// The grid as UTF-8 text and as CSV: what the writers put out for every kind
// of cell, that the readers give the same grid back, and where they refuse.
#include "level_text.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "level.h"
#include "support/file_bytes.h"

namespace {

// The test's own spelling of the six block characters and the placeholder.
const char *const GLYPH[] = {" ", "\u2588", "\u2593", "\u2592", "\u2591", "#", "@"};
const char *const NO_BLOCK = "\u00b7";

int pattern_type(int r, int c)
{
    return (r * 5 + c * 3) % BLOCK_TYPES;
}

void fill_pattern()
{
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            LEVEL[r][c] = (signed char)pattern_type(r, c);
}

std::string pattern_text()
{
    std::string s;
    for (int r = 0; r < LEVEL_ROWS; r++) {
        for (int c = 0; c < LEVEL_COLS; c++)
            s += GLYPH[pattern_type(r, c)];
        s += "\n";
    }
    return s;
}

std::string pattern_csv()
{
    std::string s;
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            s += std::to_string(pattern_type(r, c)) + (c == LEVEL_COLS - 1 ? "\n" : ",");
    return s;
}

// Fills the grid with 0x55 first, so that a reader that leaves a cell shows.
bool read_with(int (*read)(const char *, long, struct text_fault *), const std::string &in,
               text_fault *fault)
{
    memset(LEVEL, 0x55, sizeof LEVEL);
    return read(in.data(), (long)in.size(), fault);
}

struct Refusal {
    const char *name;
    std::string text;
    long line, column;
    std::string why;
};

void expect_refusal(int (*read)(const char *, long, struct text_fault *), const Refusal &k)
{
    text_fault fault = {0, 0, ""};
    EXPECT_FALSE(read_with(read, k.text, &fault)) << k.name;
    EXPECT_EQ(fault.line, k.line) << k.name;
    EXPECT_EQ(fault.column, k.column) << k.name;
    EXPECT_EQ(std::string(fault.why), k.why) << k.name;
}

TEST(LevelText, WritesEveryCellAsItsCharacterAndStrayValuesAsThePlaceholder)
{
    fill_pattern();
    EXPECT_EQ(written(put_level_text), pattern_text());

    clear_level();
    LEVEL[0][0] = 10;   // a short line's line feed
    LEVEL[0][1] = -60;  // byte 0xC4
    LEVEL[0][63] = 65;  // "A"
    LEVEL[39][63] = 6;
    std::string text = written(put_level_text);
    std::string first = std::string(NO_BLOCK) + NO_BLOCK + std::string(61, ' ') + NO_BLOCK + "\n";
    EXPECT_EQ(text.substr(0, first.size()), first);
    EXPECT_EQ(text.substr(text.size() - 2), "@\n");
}

TEST(LevelText, ReadsBackWhatItWrites)
{
    fill_pattern();
    std::string text = written(put_level_text);
    text_fault fault;
    ASSERT_TRUE(read_with(read_level_text, text, &fault)) << fault.why;
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            ASSERT_EQ(LEVEL[r][c], pattern_type(r, c)) << r << "," << c;
}

// What editors do to text: CR LF, a byte order mark, trailing spaces
// stripped, the last line feed missing, blank lines at the end.
TEST(LevelText, TakesTheFormsTextEditorsLeave)
{
    std::string row0 = std::string("\u2588") + "#@";
    struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"CR LF", row0 + "\r\n\r\n"},
        {"byte order mark", "\xEF\xBB\xBF" + row0 + "\n"},
        {"no last line feed", row0},
        {"blank lines after the 40th", row0 + std::string(40, '\n') + "\n  \n"},
    };
    for (const auto &k : cases) {
        text_fault fault;
        ASSERT_TRUE(read_with(read_level_text, k.text, &fault)) << k.name << ": " << fault.why;
        EXPECT_EQ(LEVEL[0][0], 1) << k.name;
        EXPECT_EQ(LEVEL[0][1], 5) << k.name;
        EXPECT_EQ(LEVEL[0][2], 6) << k.name;
        EXPECT_EQ(LEVEL[0][3], 0) << k.name << ": a stripped cell is empty";
        EXPECT_EQ(LEVEL[39][63], 0) << k.name << ": a missing row is empty";
    }
    text_fault fault;
    ASSERT_TRUE(read_with(read_level_text, std::string(NO_BLOCK) + "\n", &fault));
    EXPECT_EQ(LEVEL[0][0], TEXT_NO_BLOCK_VALUE);
}

// The digits 0..6 stand for the block types, mixed with the glyphs as one
// likes; the writer keeps the glyphs.
TEST(LevelText, TakesDigitsForTheBlockTypes)
{
    text_fault fault;
    std::string row = std::string("0123456") + GLYPH[2] + "6#";
    ASSERT_TRUE(read_with(read_level_text, row + "\n", &fault)) << fault.why;
    const int want[] = {0, 1, 2, 3, 4, 5, 6, 2, 6, 5};
    for (int c = 0; c < 10; c++)
        EXPECT_EQ(LEVEL[0][c], want[c]) << c;
    std::string text = written(put_level_text);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              std::string(" ") + GLYPH[1] + GLYPH[2] + GLYPH[3] + GLYPH[4] + "#@" + GLYPH[2] +
                  "@#" + std::string(54, ' '));
}

// Columns count characters, as editors and terminals do: a fault after two
// three-byte block characters is in column 3. Bytes that are no UTF-8 (a
// stray or cut sequence, an overlong form, a surrogate, past U+10FFFF) are
// refused as such, never named as a character.
TEST(LevelText, RefusesWithLineAndCharacterColumn)
{
    std::string full_row;
    for (int c = 0; c < LEVEL_COLS; c++)
        full_row += GLYPH[1];
    const std::string allowed = ": expected a space, 0-6 or one of \u2588 \u2593 \u2592 \u2591 # @ \u00b7";
    const Refusal cases[] = {
        {"unknown character", "##\n#x#\n", 2, 2, ("unknown character U+0078" + allowed)},
        {"after block characters", "\u2588\u2588\u00e9", 1, 3,
         ("unknown character U+00E9" + allowed)},
        {"a digit past 6", "\u25887", 1, 2, ("unknown character U+0037" + allowed)},
        {"a tab", "\t", 1, 1, ("unknown character U+0009" + allowed)},
        {"after a byte order mark", "\xEF\xBB\xBF#x", 1, 2, ("unknown character U+0078" + allowed)},
        {"a stray byte", "# \xC4 #", 1, 3, "not UTF-8 text"},
        {"cut short", "#\xE2\x96", 1, 2, "not UTF-8 text"},
        {"overlong slash", "\u2588\xC0\xAF", 1, 2, "not UTF-8 text"},
        {"overlong in three bytes", "\u2588\u2588\xE0\x80\xAF", 1, 3, "not UTF-8 text"},
        {"overlong in four bytes", "\xF0\x82\x82\xAC", 1, 1, "not UTF-8 text"},
        {"a surrogate", "#\xED\xA0\x80", 1, 2, "not UTF-8 text"},
        {"past U+10FFFF", "##\xF4\x90\x80\x80", 1, 3, "not UTF-8 text"},
        {"no UTF-8 lead byte", "\xF8\x88\x80\x80\x80", 1, 1, "not UTF-8 text"},
        {"65 cells", full_row + "#\n", 1, 65, "more than 64 cells in the line"},
        {"41 lines", std::string(40, '\n') + "#\n", 41, 1, "more than 40 lines"},
    };
    for (const auto &k : cases)
        expect_refusal(read_level_text, k);
}

// The highest code point and the last before the surrogates are characters
// (unknown ones), not faults of the encoding.
TEST(LevelText, NamesEveryRealCodePoint)
{
    const struct {
        std::string text;
        const char *code;
    } cases[] = {{"\xF4\x8F\xBF\xBF", "U+10FFFF"}, {"\xED\x9F\xBF", "U+D7FF"},
                 {"\xEE\x80\x80", "U+E000"}, {"\xC2\x80", "U+0080"}};
    for (const auto &k : cases) {
        text_fault fault = {0, 0, ""};
        EXPECT_FALSE(read_with(read_level_text, k.text, &fault));
        EXPECT_EQ(std::string(fault.why).substr(0, 18 + strlen(k.code)),
                  std::string("unknown character ") + k.code);
    }
}

TEST(LevelCsv, WritesAndReadsBackEveryValue)
{
    fill_pattern();
    EXPECT_EQ(written(put_level_csv), pattern_csv());
    LEVEL[3][4] = -60;
    LEVEL[5][63] = 127;
    std::string csv = written(put_level_csv);
    text_fault fault;
    ASSERT_TRUE(read_with(read_level_csv, csv, &fault)) << fault.why;
    EXPECT_EQ(LEVEL[3][4], -60);
    EXPECT_EQ(LEVEL[5][63], 127);
    EXPECT_EQ(LEVEL[39][63], pattern_type(39, 63));
}

TEST(LevelCsv, TakesSpacesCrLfAndATrailingComma)
{
    std::string csv;
    for (int r = 0; r < LEVEL_ROWS; r++) {
        for (int c = 0; c < LEVEL_COLS; c++)
            csv += " " + std::to_string(pattern_type(r, c)) + " ,";
        csv += "\r\n";
    }
    text_fault fault;
    ASSERT_TRUE(read_with(read_level_csv, csv, &fault)) << fault.why;
    EXPECT_EQ(LEVEL[39][63], pattern_type(39, 63));
    EXPECT_EQ(LEVEL[0][1], pattern_type(0, 1));
}

std::string csv_row(int values)
{
    std::string s;
    for (int c = 0; c < values; c++)
        s += (c ? ",1" : "1");
    return s + "\n";
}

std::string csv_rows(int rows)
{
    std::string s;
    for (int r = 0; r < rows; r++)
        s += csv_row(LEVEL_COLS);
    return s;
}

TEST(LevelCsv, RefusesWithLineAndColumn)
{
    const Refusal cases[] = {
        {"a word", csv_rows(2) + "1,x" + csv_row(62).substr(1), 3, 3, "not a number"},
        {"too big", "1,128" + csv_row(62).substr(1), 1, 3, "value out of range -128..127"},
        {"too small", "-129" + csv_row(63).substr(1), 1, 1, "value out of range -128..127"},
        {"a space inside", "1 2" + csv_row(63).substr(1), 1, 3, "expected a comma"},
        {"63 values", csv_row(63), 1, 126, "63 values in the row, 64 wanted"},
        {"65 values", csv_row(65), 1, 129, "more than 64 values in the row"},
        {"39 rows", csv_rows(39), 40, 1, "39 rows, 40 wanted"},
        {"41 rows", csv_rows(41), 41, 1, "more than 40 rows"},
    };
    for (const auto &k : cases)
        expect_refusal(read_level_csv, k);
}

} // namespace
