// The resource generator mkres: the files the build writes, read back through
// the same Allegro loaders the editor uses. QUORLED_RES_DIR names the folder.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/data_dirs.h"
#include "support/file_bytes.h"
#include "support/headless_allegro.h"
#include "support/temp_files.h"

namespace {

#define NEED_RES_DIR()                                                    \
    do {                                                                  \
        if (!res_dir()) GTEST_SKIP() << "QUORLED_RES_DIR unset";          \
        ASSERT_TRUE(start_allegro());                                     \
    } while (0)

bool cells_equal(BITMAP *b, int x1, int y1, int x2, int y2)
{
    for (int j = 0; j < 10; j++)
        for (int i = 0; i < 10; i++)
            if (getpixel(b, x1 + i, y1 + j) != getpixel(b, x2 + i, y2 + j)) return false;
    return true;
}

bool cell_uniform(BITMAP *b, int x, int y)
{
    for (int j = 0; j < 10; j++)
        for (int i = 0; i < 10; i++)
            if (getpixel(b, x + i, y + j) != getpixel(b, x, y)) return false;
    return true;
}

TEST(GeneratedResources, PicturesHaveTheSizesTheEditorBlitsFrom)
{
    NEED_RES_DIR();
    struct {
        const char *file;
        int min_w, min_h;
        bool exact;
    } cases[] = {{"HISprite.pcx", 150, 44, false},
                 {"QuorlED.pcx", 640, 480, true},
                 {"EDBar.pcx", 640, 80, true}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.file);
        BITMAP *b = load_pcx(res_path(c.file).c_str(), NULL);
        ASSERT_NE(b, nullptr);
        EXPECT_GE(b->w, c.min_w);
        EXPECT_GE(b->h, c.min_h);
        if (c.exact) {
            EXPECT_EQ(b->w, c.min_w);
            EXPECT_EQ(b->h, c.min_h);
        }
        destroy_bitmap(b);
    }
}

// A block blitted from a wrong offset must look wrong: every cell has detail
// and no two cells, nor a cell and the sheet's background, are alike.
TEST(GeneratedResources, SpriteCellsAreDistinctAndDetailed)
{
    NEED_RES_DIR();
    BITMAP *b = load_pcx(res_path("HISprite.pcx").c_str(), NULL);
    ASSERT_NE(b, nullptr);
    const int cell[7][2] = {{110, 14}, {120, 14}, {130, 14}, {140, 14},
                            {140, 24}, {140, 34}, {0, 0}};
    for (int t = 0; t < 6; t++) {
        EXPECT_FALSE(cell_uniform(b, cell[t][0], cell[t][1])) << "block " << t + 1;
        for (int u = t + 1; u < 7; u++)
            EXPECT_FALSE(cells_equal(b, cell[t][0], cell[t][1], cell[u][0], cell[u][1]))
                << "block " << t + 1 << " vs " << (u < 6 ? "block " : "background ") << u + 1;
    }
    destroy_bitmap(b);
}

// Black labels sit in x 370..450 of the bar; they need a mid-tone ground.
TEST(GeneratedResources, HudLabelAreaIsMidTone)
{
    NEED_RES_DIR();
    BITMAP *b = load_pcx(res_path("EDBar.pcx").c_str(), NULL);
    ASSERT_NE(b, nullptr);
    long sum = 0, n = 0;
    for (int y = 8; y < 62; y++)
        for (int x = 368; x < 450; x++, n++) {
            int c = getpixel(b, x, y);
            sum += (getr(c) * 3 + getg(c) * 6 + getb(c)) / 10;
        }
    EXPECT_GT(sum / n, 80);
    EXPECT_LT(sum / n, 210);
    destroy_bitmap(b);
}

const char *PICTURES[] = {"HISprite.pcx", "QuorlED.pcx", "EDBar.pcx"};

// Each colour plane's part of a scan line must be encoded on its own: a run
// that spills into the next plane is read by Allegro but not by other tools.
TEST(GeneratedResources, PictureRunsStopAtEveryPlaneBoundary)
{
    NEED_RES_DIR();
    for (const char *name : PICTURES) {
        SCOPED_TRACE(name);
        std::string bytes = read_file(res_path(name));
        std::vector<unsigned char> f(bytes.begin(), bytes.end());
        ASSERT_GT(f.size(), 128u);
        int planes = f[65], line = f[66] | f[67] << 8;
        int h = (f[10] | f[11] << 8) + 1;
        EXPECT_EQ(planes, 3);
        EXPECT_EQ(line % 2, 0);
        size_t at = 128;
        for (int y = 0; y < h; y++)
            for (int k = 0; k < planes; k++) {
                int n = 0;
                while (n < line) {
                    ASSERT_LT(at, f.size()) << "data ends in line " << y;
                    n += (f[at] & 0xC0) == 0xC0 ? (at += 2, f[at - 2] & 0x3F) : (at++, 1);
                }
                ASSERT_EQ(n, line) << "run crosses the end of plane " << k << " of line " << y;
            }
        EXPECT_EQ(at, f.size());
    }
}

// Qt's PCX reader (the one Tiled and KDE tools use) must see exactly the
// pixels Allegro loads. tmxrasterizer draws a one-tile map whose tileset is
// the picture and saves a BMP, which Allegro then reads back for comparison.
TEST(GeneratedResources, QtReadsThePicturesLikeAllegro)
{
    NEED_RES_DIR();
    ASSERT_EQ(system("command -v tmxrasterizer >/dev/null"), 0)
        << "tmxrasterizer missing: scripts/setup test installs tiled";
    std::string dir = make_temp_dir("qtpcx");
    ASSERT_FALSE(dir.empty());
    set_color_depth(24);
    for (const char *name : PICTURES) {
        SCOPED_TRACE(name);
        BITMAP *a = load_pcx(res_path(name).c_str(), NULL);
        ASSERT_NE(a, nullptr);
        std::string tmx = dir + "/pic.tmx", bmp = dir + "/pic.bmp";
        char size[96];
        snprintf(size, sizeof size, "tilewidth=\"%d\" tileheight=\"%d\"", a->w, a->h);
        write_file(tmx, "<?xml version=\"1.0\"?>\n<map version=\"1.8\" "
                        "orientation=\"orthogonal\" width=\"1\" height=\"1\" " +
                            std::string(size) + ">\n<tileset firstgid=\"1\" name=\"p\" " + size +
                            " tilecount=\"1\" columns=\"1\"><image source=\"" + res_path(name) +
                            "\"/></tileset>\n<layer id=\"1\" name=\"l\" width=\"1\" height=\"1\">"
                            "<data encoding=\"csv\">1</data></layer>\n</map>\n");
        std::string cmd = "QT_QPA_PLATFORM=offscreen tmxrasterizer --no-smoothing " + tmx + " " +
                          bmp + " 2>/dev/null";
        remove(bmp.c_str());
        ASSERT_EQ(system(cmd.c_str()), 0);
        BITMAP *q = load_bmp(bmp.c_str(), NULL);
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(q->w, a->w);
        ASSERT_EQ(q->h, a->h);
        int wrong = 0, first = -1;
        for (int y = 0; y < a->h; y++)
            for (int x = 0; x < a->w; x++)
                if (getpixel(a, x, y) != getpixel(q, x, y) && wrong++ == 0) first = y;
        EXPECT_EQ(wrong, 0) << "pixels differ, first in row " << first;
        destroy_bitmap(q);
        destroy_bitmap(a);
        remove(tmx.c_str());
        remove(bmp.c_str());
    }
    remove_temp_dir(dir);
    set_color_depth(16);
}

long peak(SAMPLE *s)
{
    long p = 0;
    for (unsigned long k = 0; k < s->len; k++) {
        long v = s->bits == 8 ? ((unsigned char *)s->data)[k] * 256L - 32768
                              : ((unsigned short *)s->data)[k] - 32768L;
        if (labs(v) > p) p = labs(v);
    }
    return p;
}

TEST(GeneratedResources, SoundsAreShortAudibleAndDifferent)
{
    NEED_RES_DIR();
    SAMPLE *place = load_wav(res_path("select.wav").c_str());
    SAMPLE *erase = load_wav(res_path("escape.wav").c_str());
    ASSERT_NE(place, nullptr);
    ASSERT_NE(erase, nullptr);
    for (SAMPLE *s : {place, erase}) {
        EXPECT_GT(s->len, 0u);
        EXPECT_LT(s->len * 1000 / s->freq, 200u);
        EXPECT_GT(peak(s), 4000);
    }
    unsigned long bytes = place->len * (place->bits / 8);
    EXPECT_TRUE(place->len != erase->len || place->bits != erase->bits ||
                memcmp(place->data, erase->data, bytes) != 0);
    destroy_sample(place);
    destroy_sample(erase);
}

// The HUD font must draw exactly like Allegro's own 8x8 font; a mirrored or
// shifted glyph would show in asymmetric characters.
TEST(GeneratedResources, FontDatafileMatchesBuiltInFont)
{
    NEED_RES_DIR();
    DATAFILE *dat = load_datafile(res_path("fonts.dat").c_str());
    ASSERT_NE(dat, nullptr);
    ASSERT_EQ(dat[0].type, DAT_FONT);
    FONT *f = (FONT *)dat[0].dat;
    EXPECT_EQ(text_length(f, "X-POS:"), 48);
    EXPECT_EQ(text_height(f), 8);

    const char *probe = "F7qJ:/{";
    BITMAP *mine = create_bitmap_ex(8, 8 * (int)strlen(probe), 8);
    BITMAP *ref = create_bitmap_ex(8, mine->w, 8);
    clear_to_color(mine, 0);
    clear_to_color(ref, 0);
    textout_ex(mine, f, probe, 0, 0, 1, 0);
    textout_ex(ref, font, probe, 0, 0, 1, 0);
    for (int x = 0; x < mine->w; x++)
        for (int y = 0; y < 8; y++)
            ASSERT_EQ(getpixel(mine, x, y), getpixel(ref, x, y))
                << "glyph '" << probe[x / 8] << "' at " << x % 8 << "," << y;
    destroy_bitmap(mine);
    destroy_bitmap(ref);
    unload_datafile(dat);
}

} // namespace
