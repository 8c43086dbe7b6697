// quorlmap sheet's arithmetic and labels: the default columns, each
// picture's place, the bounds judged before anything is drawn, and a
// level's name in characters the font has.
#include "level_sheet.h"
#include "sheet_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SheetLayout, DefaultColumnsAreTheSmallestSquareThatHolds)
{
    // (count, columns)
    int cases[][2] = {{1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 3}, {9, 3}, {10, 4}, {999, 32}, {1000, 32}};
    for (const auto &k : cases)
        EXPECT_EQ(sheet_columns_for(k[0]), k[1]) << k[0];
}

TEST(SheetLayout, SizesAndPlaces)
{
    struct {
        int count, columns, scale;
        int rows, width, height;
    } cases[] = {
        {1, 1, 1, 1, 640, 408},
        {3, 2, 1, 2, 1288, 816},   // the second row half full
        {3, 2, 2, 2, 2576, 1632},  // everything twice as big, the gap too
        {3, 1, 2, 3, 1280, 2448},
        {2, 5, 1, 1, 1288, 408},   // more columns than pictures: as wide as the pictures
        {1000, 25, 1, 40, 16192, 16320}, // the most levels, just within 16384 a side
        {3, 3, 8, 1, 15488, 3264},
    };
    for (const auto &k : cases) {
        sheet_layout l;
        char why[200] = "";
        ASSERT_TRUE(lay_out_sheet(k.count, k.columns, k.scale, &l, why, sizeof why)) << why;
        EXPECT_EQ(l.rows, k.rows) << k.count << "/" << k.columns;
        EXPECT_EQ(l.width, k.width) << k.count << "/" << k.columns;
        EXPECT_EQ(l.height, k.height) << k.count << "/" << k.columns;
        EXPECT_EQ(l.band * l.rows, l.height);
        int x, row;
        sheet_picture_at(&l, k.count - 1, &x, &row); // the last picture ends within the sheet
        EXPECT_EQ(row, k.rows - 1);
        EXPECT_LE(x + 640 * k.scale, l.width);
        EXPECT_EQ(x % (648 * k.scale), 0);
    }
}

TEST(SheetLayout, BoundsAreRefusedWithTheReason)
{
    struct {
        int count, columns, scale;
        const char *why;
    } cases[] = {
        {1001, 32, 1, "1001 levels; a sheet holds at most 1000"},
        {1000, 32, 1, "the sheet would be 20728 x 13056 pixels, more than 16384 a side"},
        {1000, 25, 2, "the sheet would be 32384 x 32640 pixels"},
        {41, 1, 1, "the sheet would be 640 x 16728 pixels"}, // one row too many
        {4, 4, 7, "the sheet would be 18088 x 2856 pixels"},
        {1000, 1000, 8, "the sheet would be 5183936 x 3264 pixels"}, // no overflow on the way
    };
    for (const auto &k : cases) {
        sheet_layout l;
        char why[200] = "";
        EXPECT_FALSE(lay_out_sheet(k.count, k.columns, k.scale, &l, why, sizeof why));
        EXPECT_EQ(std::string(why).rfind(k.why, 0), 0u) << why;
    }
}

TEST(SheetLabel, TheFileNameInTheFontsCharacters)
{
    std::string long_name(100, 'x');
    struct {
        std::string path, label;
    } cases[] = {
        {"levels/level003.map", "level003.map"},
        {"-", "-"},
        {"/abs/dir/a b.tmx", "a b.tmx"},
        {"new\nline\033.map", "new\\nline\\033.map"},          // spelled out, as in messages
        {"caf\xc3\xa9 \xe2\x96\x88.txt", "caf\xc3\xa9 ?.txt"}, // Latin-1 kept, a block glyph is none
        {"bad\xff\xc3.map", "bad??.map"},                       // no UTF-8: one '?' a byte
        {std::string(80, 'y'), std::string(80, 'y')},           // the picture's width exactly
        {long_name + ".map", std::string(77, 'x') + "..."},
    };
    for (const auto &k : cases) {
        char label[512];
        sheet_label(k.path.c_str(), label, sizeof label);
        EXPECT_EQ(label, k.label) << k.path;
    }
}

} // namespace
