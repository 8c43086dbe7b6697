// The format table quorlmap converts through: which entry a path's ending
// picks, that reading dispatches on it, and that each level format's writer
// and reader give the grid back.
#include "level_formats.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "level.h"
#include "support/file_bytes.h"
#include "support/grid.h"
#include "support/temp_files.h"

namespace {

TEST(LevelFormats, ThePathsEndingPicksTheEntry)
{
    // Case is ignored and only the last ending counts, so "level.map.gz" has no entry and the dot
    // in "dir.txt/" does not matter. A bare ".map" has no name before its ending and picks
    // nothing.
    struct {
        const char *path;
        const char *ending; // nullptr: no entry
        bool readable;
    } cases[] = {
        {"level003.map", ".map", true},  {"LEVEL.MAP", ".map", true},
        {"dir.txt/level.txt", ".txt", true}, {"a.Csv", ".csv", true},
        {"shot.png", ".png", false},     {"shot.BMP", ".bmp", false},
        {"level", nullptr, false},       {".map", nullptr, false},
        {"level.map.gz", nullptr, false}, {"levelmap", nullptr, false},
    };
    for (const auto &k : cases) {
        const level_format *f = level_format_of(k.path);
        if (!k.ending) {
            EXPECT_EQ(f, nullptr) << k.path;
            continue;
        }
        ASSERT_NE(f, nullptr) << k.path;
        EXPECT_STREQ(f->ending, k.ending) << k.path;
        // Pictures have a writer but no reader, so a caller must test read before calling it.
        EXPECT_EQ(f->read != nullptr, k.readable) << k.path;
        EXPECT_NE(f->write, nullptr) << k.path;
    }
}

TEST(LevelFormats, EachLevelFormatGivesTheGridBack)
{
    std::string dir = make_temp_dir("formats");
    for (const char *ending : {".map", ".txt", ".csv"}) {
        std::string path = dir + "/level" + ending;
        for (int r = 0; r < LEVEL_ROWS; r++)
            for (int c = 0; c < LEVEL_COLS; c++)
                LEVEL[r][c] = (signed char)((r * 3 + c) % BLOCK_TYPES);
        Grid written = current_grid();
        // The writer takes its cells from LEVEL, where the pattern starts each row 3 types on from
        // the row before (0, 3, 6, 2, ...), so swapped neighbouring rows would show.
        ASSERT_TRUE(level_format_of(path.c_str())->write(path.c_str())) << ending;
        // 0x55 is no block type, so a cell the reader fails to set cannot pass for a correct one.
        memset(LEVEL, 0x55, sizeof LEVEL);
        ASSERT_TRUE(read_level_file(path.c_str())) << ending;
        // Only the 64 cells of each row are compared; a map load also leaves line feeds and
        // terminators in the columns after them.
        for (int r = 0; r < LEVEL_ROWS; r++)
            ASSERT_EQ(memcmp(LEVEL[r], written.c[r], LEVEL_COLS), 0) << ending << " row " << r;
    }
    remove_temp_dir(dir);
}

// Any other ending is a map file, as git's textconv temp files may have.
TEST(LevelFormats, AnUnknownEndingReadsAsAMapFileAndAPictureNotAtAll)
{
    std::string dir = make_temp_dir("formats");
    std::string map = std::string(64, '#') + "\r\n";
    write_file(dir + "/level", map);
    // The same bytes as the file that loads, so the refusal comes from the ending and not from the
    // content.
    write_file(dir + "/level.png", map);
    ASSERT_TRUE(read_level_file((dir + "/level").c_str()));
    // '#' is block type 5, and column 63 is the last cell of the file's single line.
    EXPECT_EQ(LEVEL[0][63], 5);
    EXPECT_EQ(LEVEL[1][0], 0) << "read onto an empty grid";
    EXPECT_FALSE(read_level_file((dir + "/level.png").c_str()));
    EXPECT_FALSE(read_level_file((dir + "/missing.txt").c_str()));
    remove_temp_dir(dir);
}

} // namespace
