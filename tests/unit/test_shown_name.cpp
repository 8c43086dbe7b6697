// Names in printed lines: control characters spelled out in the plain
// style, workflow commands' escapes in the github one, a cut name marked,
// and the reporter's own lines made visible the same way.
#include "shown_name.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "sys_report.h"

namespace {

std::string quoted(const char *name, enum name_style s, size_t size = 256)
{
    char out[256];
    size_t whole = quote_name(out, size, name, s);
    EXPECT_LT(strlen(out), size) << name;
    if (whole < size) {
        EXPECT_EQ(whole, strlen(out)) << name;
    }
    return out;
}

TEST(ShownName, EachStyleSpellsOutWhatWouldBreakALine)
{
    struct {
        const char *name, *plain, *github;
    } cases[] = {
        {"level003.map", "level003.map", "level003.map"},
        {"a\n::set-output name=verdict::clean\n.map", "a\\n::set-output name=verdict::clean\\n.map",
         "a%0A%3A%3Aset-output name=verdict%3A%3Aclean%0A.map"},
        {"cr\rtab\tbell\a", "cr\\rtab\\tbell\\a", "cr%0Dtab%09bell%07"},
        {"esc\033[31mred", "esc\\033[31mred", "esc%1B[31mred"},
        {"del\177 \001", "del\\177 \\001", "del%7F %01"},
        {"we,ird: 100%.map", "we,ird: 100%.map", "we%2Cird%3A 100%25.map"},
        // Neither a backslash nor bytes that are no UTF-8 need a change.
        {"back\\slash \xff\xc3\xa9", "back\\slash \xff\xc3\xa9", "back\\slash \xff\xc3\xa9"},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(quoted(k.name, NAME_PLAIN), k.plain) << k.name;
        EXPECT_EQ(quoted(k.name, NAME_GITHUB), k.github) << k.name;
    }
}

TEST(ShownName, ACutNameKeepsWholeEscapesAndIsMarked)
{
    // (name, room, shown): the whole length is always returned.
    struct {
        const char *name;
        size_t size;
        const char *shown;
    } cases[] = {
        {"abcdef", 7, "abcdef"},    // fits exactly with its zero
        {"abcdefg", 7, "abc..."},   // one too many: room for the mark
        {"ab\ncdef", 8, "ab\\n..."}, {"ab\033cdef", 8, "ab..."}, // \033 would not fit whole
        {"abcdef", 3, ".."},        // less room than the mark: as much of it
    };
    for (const auto &k : cases)
        EXPECT_EQ(quoted(k.name, NAME_PLAIN, k.size), k.shown) << k.name << " in " << k.size;
    char out[4];
    EXPECT_EQ(quote_name(out, sizeof out, "a\nb", NAME_PLAIN), 4u);
    EXPECT_EQ(quote_name(NULL, 0, "a\033", NAME_GITHUB), 4u);
}

TEST(ShownName, TheStyleSetHoldsForEveryLaterNameAndBuffersLastALine)
{
    show_names_as(NAME_GITHUB);
    const char *a = shown_name("a:1");
    const char *b = shown_name("b\n2");
    const char *c = shown_name("c,3");
    EXPECT_STREQ(a, "a%3A1"); // still there after the names shown with it
    EXPECT_STREQ(b, "b%0A2");
    EXPECT_STREQ(c, "c%2C3");
    show_names_as(NAME_PLAIN);
    EXPECT_STREQ(shown_name("b\n2"), "b\\n2");
}

// What sys_warn writes to stderr.
std::string warned(const char *what)
{
    testing::internal::CaptureStderr();
    sys_warn("cannot read %s: gone", what);
    return testing::internal::GetCapturedStderr();
}

TEST(ShownName, TheReportersLinesAreOneLineWhatever)
{
    const char *saved = SYS_PROGRAM;
    SYS_PROGRAM = "tool";
    EXPECT_EQ(warned("x\n::error::forged\r"), "tool: cannot read x\\n::error::forged\\r: gone\n");
    EXPECT_EQ(warned("\033]0;title\a.map"), "tool: cannot read \\033]0;title\\a.map: gone\n");
    std::string long_name(3000, 'n');
    EXPECT_EQ(warned(long_name.c_str()), "tool: cannot read " + long_name + ": gone\n");
    SYS_PROGRAM = saved;
}

} // namespace
