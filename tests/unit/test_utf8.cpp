// UTF-8 mended for a window title: a file name's bytes as the desktop shows
// them, valid UTF-8 kept as it is and every stray byte one U+FFFD, never a
// character cut in two at the end of the buffer.
#include "utf8.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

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
