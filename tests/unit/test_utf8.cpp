// UTF-8 by RFC 3629: each length at its least and greatest code point, every
// kind of byte run that is no UTF-8 (the .txt reader and check's JSON refuse
// or replace what this refuses), characters counted as editors count
// columns, and names mended for a window title: valid UTF-8 kept as it is,
// every stray byte one U+FFFD, never a character cut in two at the end of
// the buffer.
#include "utf8.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

TEST(Utf8, CharTakesTheShortestFormOfEachCodePointAndNothingElse)
{
    const struct {
        const char *what;
        std::string bytes; // the whole run up to end
        int length;        // 0: no UTF-8
        long code;
    } cases[] = {
        {"NUL", std::string(1, '\0'), 1, 0},
        {"ASCII", "A", 1, 0x41},
        {"the last of one byte", "\x7F", 1, 0x7F},
        {"the first of two", "\xC2\x80", 2, 0x80},
        {"the last of two", "\xDF\xBF", 2, 0x7FF},
        {"the first of three", "\xE0\xA0\x80", 3, 0x800},
        {"just below the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
        {"just above them", "\xEE\x80\x80", 3, 0xE000},
        {"the last of three", "\xEF\xBF\xBF", 3, 0xFFFF},
        {"the first of four", "\xF0\x90\x80\x80", 4, 0x10000},
        {"the last code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"a character, then more", "\xC3\xA9z", 2, 0xE9},
        {"a continuation byte", "\x80", 0, 0},
        {"the last continuation byte", "\xBFz", 0, 0},
        {"overlong NUL", "\xC0\x80", 0, 0},
        {"overlong in two", "\xC1\xBF", 0, 0},
        {"overlong in three", "\xE0\x9F\xBF", 0, 0},
        {"overlong in four", "\xF0\x8F\xBF\xBF", 0, 0},
        {"the first surrogate", "\xED\xA0\x80", 0, 0},
        {"the last surrogate", "\xED\xBF\xBF", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"a lead byte of no length", "\xF5\x80\x80\x80", 0, 0},
        {"five bytes", "\xF8\x88\x80\x80\x80", 0, 0},
        {"0xFF", "\xFF", 0, 0},
        {"no continuation after the lead", "\xC3z", 0, 0},
        {"a continuation missing in the middle", "\xE2\x28\xA1", 0, 0},
        {"cut short at the end", "\xE2\x82", 0, 0},
        {"cut by end though the bytes go on", std::string("\xC3\xA9", 1), 0, 0},
    };
    for (const auto &c : cases) {
        long code = -1;
        const char *p = c.bytes.data();
        EXPECT_EQ(utf8_char(p, p + c.bytes.size(), &code), c.length) << c.what;
        if (c.length) {
            EXPECT_EQ(code, c.code) << c.what;
        }
    }
}

TEST(Utf8, CountIsTheCharactersThatStartInTheRange)
{
    const struct {
        std::string text;
        size_t up_to; // bytes counted
        long count;
    } cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {"\xC3\xA9t\xC3\xA9", 5, 3},               // 2 + 1 + 2 bytes
        {"a\xE2\x82\xAC\xF0\x9F\x98\x80", 8, 3}, // 1, 3 and 4 bytes
        {"\xE2\x82\xAC\xE2\x82\xAC", 4, 2},       // the second cut after its lead byte
        {"\xE2\x82\xAC\xE2\x82\xAC", 3, 1},
        {"a\x80\x80" "b", 4, 2},                     // stray continuation bytes start nothing
    };
    for (const auto &c : cases) {
        const char *p = c.text.data();
        EXPECT_EQ(utf8_count(p, p + c.up_to), c.count) << c.text << " up to " << c.up_to;
    }
}

TEST(Utf8, MendedKeepsUtf8AndReplacesEachStrayByte)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"", ""},
        {"level003.map", "level003.map"},
        {"ch\xC3\xA2teau \xE8\xBF\xB7\xE5\xAE\xAB \xF0\x9F\x98\x80", // 2, 3 and 4 bytes
         "ch\xC3\xA2teau \xE8\xBF\xB7\xE5\xAE\xAB \xF0\x9F\x98\x80"},
        {"caf\xE9.map", "caf\xEF\xBF\xBD.map"},                 // Latin-1
        {"\xE8\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // cut short: each byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"a\x80z", "a\xEF\xBF\xBDz"},
    };
    for (const auto &c : cases) {
        char out[64];
        EXPECT_EQ(std::string(utf8_mended(c.in, out, sizeof out)), c.out) << c.in;
    }
}

TEST(Utf8, MendedStopsBeforeACharacterThatDoesNotFit)
{
    const struct {
        const char *in;
        size_t size;
        const char *out;
    } cases[] = {
        {"ab\xE8\xBF\xB7", 5, "ab"},         // 3 bytes and the NUL do not fit in 3
        {"ab\xE8\xBF\xB7", 6, "ab\xE8\xBF\xB7"},
        {"ab\xFF", 5, "ab"},                  // nor does U+FFFD
        {"abc", 1, ""},
    };
    for (const auto &c : cases) {
        char out[8];
        memset(out, 'x', sizeof out);
        utf8_mended(c.in, out, c.size);
        EXPECT_EQ(std::string(out), c.out) << c.in << " in " << c.size;
    }
}

} // namespace
