// itoa as the HUD readouts use it, and the DOS behaviour of other radixes:
// a sign only in radix 10, otherwise the value's 32 bits taken unsigned.
#include "libc_extra.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

namespace {

TEST(Itoa, Table)
{
    struct {
        int value, radix;
        const char *text;
    } cases[] = {
        {0, 10, "0"},
        {9, 10, "9"},
        {10, 10, "10"},
        {63, 10, "63"},
        {-1, 10, "-1"},
        {-60, 10, "-60"},
        {127, 10, "127"},
        {-128, 10, "-128"},
        {INT_MAX, 10, "2147483647"},
        {INT_MIN, 10, "-2147483648"},
        {255, 16, "ff"},
        {-1, 16, "ffffffff"},
        {0, 2, "0"},
        {5, 2, "101"},
        {INT_MIN, 2, "10000000000000000000000000000000"},
        {35, 36, "z"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " radix " << c.radix);
        char buf[40];
        memset(buf, 'X', sizeof buf);
        EXPECT_EQ(itoa(c.value, buf, c.radix), buf);
        EXPECT_STREQ(buf, c.text);
    }
}

// A shorter number overwrites a longer one completely, as the readouts rely on.
TEST(Itoa, ShorterTextEndsWhereItsDigitsEnd)
{
    char buf[40];
    itoa(-2147483647, buf, 10);
    itoa(7, buf, 10);
    EXPECT_STREQ(buf, "7");
}

} // namespace
