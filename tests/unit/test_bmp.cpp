// The BMP writer against the library's save_bmp: the same bytes for the
// same bitmap, the editor's frames and odd sizes and depths alike, also when
// a bitmap is written again after some of its rows changed.
#include "bmp.h"

#include <algorithm>
#include <string>

#include "display.h"
#include "level.h"
#include "resources.h"
#include "support/data_dirs.h"
#include "support/file_bytes.h"
#include "support/headless_allegro.h"
#include "support/temp_files.h"

namespace {

// The editor's frame, drawn with the generated resources into a fresh back
// buffer; null when they are not there.
BITMAP *editor_frame(bool full)
{
    BITMAP *sheet = load_pcx(res_path("HISprite.pcx").c_str(), NULL);
    BITMAP *bar = load_pcx(res_path("EDBar.pcx").c_str(), NULL);
    DATAFILE *fonts = load_datafile(res_path("fonts.dat").c_str());
    BITMAP *frame = NULL;
    if (sheet && bar && fonts) {
        BITMAP *saved_buf = DBUF, *saved_sheet = IMAGE[0], *saved_bar = IMAGE[2];
        FONT *saved_font = font;
        frame = DBUF = create_bitmap(640, 480);
        clear_bitmap(DBUF);
        IMAGE[0] = sheet;
        IMAGE[2] = bar;
        font = (FONT *)fonts[0].dat;
        clear_level();
        if (full)
            for (y = 0; y < LEVEL_ROWS; y++)
                for (x = 0; x < LEVEL_COLS; x++)
                    LEVEL[y][x] = (signed char)((x + y) % 6 + 1);
        XPOS = 31;
        YPOS = 17;
        draw_background();
        blit_level();
        draw_HUD();
        DBUF = saved_buf;
        IMAGE[0] = saved_sheet;
        IMAGE[2] = saved_bar;
        font = saved_font;
        clear_level();
    }
    if (sheet)
        destroy_bitmap(sheet);
    if (bar)
        destroy_bitmap(bar);
    if (fonts)
        unload_datafile(fonts);
    return frame;
}

BITMAP *title_frame()
{
    BITMAP *title = load_pcx(res_path("QuorlED.pcx").c_str(), NULL);
    if (!title)
        return NULL;
    BITMAP *frame = create_bitmap(640, 480);
    blit(title, frame, 0, 0, 0, 0, 640, 480);
    destroy_bitmap(title);
    return frame;
}

// Random values in every bit, so each entry of the scale tables is used.
BITMAP *random_bitmap(int depth, int w, int h)
{
    BITMAP *b = create_bitmap_ex(depth, w, h);
    srand(1234 + depth * 7 + w);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            putpixel(b, i, j, makecol_depth(depth, rand() & 255, rand() & 255, rand() & 255));
    return b;
}

struct Frame {
    const char *name;
    BITMAP *(*make)();
};

const Frame FRAMES[] = {
    {"title", title_frame},
    {"empty_grid", [] { return editor_frame(false); }},
    {"full_grid", [] { return editor_frame(true); }},
    {"random_16bit", [] { return random_bitmap(16, 640, 480); }},
    // Widths whose rows need 1, 2 and 3 bytes of padding, and the other
    // depths, which take the writer's general path.
    {"random_16bit_odd_width_1", [] { return random_bitmap(16, 13, 7); }},
    {"random_16bit_odd_width_2", [] { return random_bitmap(16, 14, 3); }},
    {"random_16bit_odd_width_3", [] { return random_bitmap(16, 15, 2); }},
    {"random_15bit", [] { return random_bitmap(15, 33, 9); }},
    {"random_24bit", [] { return random_bitmap(24, 31, 9); }},
    {"random_32bit", [] { return random_bitmap(32, 30, 9); }},
    // Its lines start inside the parent's, which stays for the whole run.
    {"sub_bitmap", [] {
         static BITMAP *parent = random_bitmap(16, 64, 32);
         return create_sub_bitmap(parent, 5, 3, 17, 11);
     }},
};

class Bmp : public testing::TestWithParam<Frame> {
protected:
    std::string dir;

    void SetUp() override
    {
        ASSERT_TRUE(start_allegro());
        dir = make_temp_dir("bmp");
        ASSERT_FALSE(dir.empty());
    }

    void TearDown() override
    {
        remove_temp_dir(dir);
    }
};

TEST_P(Bmp, SameBytesAsSaveBmp)
{
    BITMAP *b = GetParam().make();
    if (!b)
        GTEST_SKIP() << "generated resources not found (QUORLED_RES_DIR)";
    std::string theirs = dir + "/save_bmp.bmp", ours = dir + "/ours.bmp";
    ASSERT_EQ(save_bmp(theirs.c_str(), b, NULL), 0);
    ASSERT_EQ(write_bmp24(ours.c_str(), b), 0);
    std::string want = read_file(theirs), got = read_file(ours);
    EXPECT_EQ((long)got.size(), bmp24_file_size(b->w, b->h));
    ASSERT_EQ(got.size(), want.size());
    size_t at = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
    EXPECT_EQ(at, got.size()) << "first differing byte at " << at;
    destroy_bitmap(b);
}

// Another colour at one pixel of each of the first, a middle and the last row.
void change_rows(BITMAP *b)
{
    int depth = bitmap_color_depth(b);
    int red = makecol_depth(depth, 255, 0, 0), green = makecol_depth(depth, 0, 255, 0);
    for (int row : {0, b->h / 2, b->h - 1}) {
        int col = (row * 7) % b->w;
        putpixel(b, col, row, getpixel(b, col, row) == red ? green : red);
    }
}

// The writer keeps the rows of the last frame it wrote and reuses the bytes
// of those unchanged: a changed row, and a picture of the same size written
// between (whose bytes then fill the buffer), must not leave stale rows.
TEST_P(Bmp, SameBytesWhenWrittenAgain)
{
    BITMAP *b = GetParam().make();
    if (!b)
        GTEST_SKIP() << "generated resources not found (QUORLED_RES_DIR)";
    BITMAP *other = random_bitmap(24, b->w, b->h);
    std::string theirs = dir + "/save_bmp.bmp", ours = dir + "/ours.bmp";
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round == 0 ? "changed rows" : round == 1 ? "after another picture" : "unchanged");
        ASSERT_EQ(write_bmp24(ours.c_str(), b), 0);
        if (round == 0)
            change_rows(b);
        if (round == 1) {
            ASSERT_EQ(write_bmp24(ours.c_str(), other), 0);
            change_rows(b);
        }
        ASSERT_EQ(write_bmp24(ours.c_str(), b), 0);
        ASSERT_EQ(save_bmp(theirs.c_str(), b, NULL), 0);
        std::string want = read_file(theirs), got = read_file(ours);
        ASSERT_EQ(got.size(), want.size());
        size_t at = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
        EXPECT_EQ(at, got.size()) << "first differing byte at " << at;
    }
    destroy_bitmap(other);
    destroy_bitmap(b);
}

INSTANTIATE_TEST_SUITE_P(Frames, Bmp, testing::ValuesIn(FRAMES),
                         [](const testing::TestParamInfo<Frame> &i) { return std::string(i.param.name); });

} // namespace
