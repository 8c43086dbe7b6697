// Checks the files the build's resource generator writes, read back through
// the same Allegro loaders the editor uses. QUORLED_RES_DIR names the folder.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Without the variable the result is an empty string, not a null pointer. Each test runs
// NEED_RES_DIR first, so a loader is not handed that empty path.
std::string res_path(const char *name)
{
    const char *dir = getenv("QUORLED_RES_DIR");
    return dir ? std::string(dir) + "/" + name : std::string();
}

// The editor runs at 16 bits, so colours are compared after that conversion.
void start_allegro()
{
    // The static makes the install run once per process, however many tests call this, and keeps
    // its result for the later calls. SYSTEM_NONE needs no display.
    static int started = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
    ASSERT_TRUE(started);
    // Must come before a load: load_pcx converts to the depth set at that moment.
    set_color_depth(16);
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper, and the test would go on.
#define NEED_RES_DIR()                                                    \
    do {                                                                  \
        if (!getenv("QUORLED_RES_DIR")) GTEST_SKIP() << "QUORLED_RES_DIR unset"; \
        start_allegro();                                                  \
    } while (0)

// Both 10 x 10 cells must lie inside the bitmap: getpixel gives -1 outside it, so two cells off
// the edge would count as equal.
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
    // The sheet may be larger than its minimum. Its furthest cell starts at (140, 34) and is 10
    // pixels square, so it ends at (149, 43), which needs 150 x 44.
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
    // Six blocks, then the background at index 6, which is compared with each block but may itself
    // be uniform.
    const int cell[7][2] = {{110, 14}, {120, 14}, {130, 14}, {140, 14},
                            {140, 24}, {140, 34}, {0, 0}};
    for (int t = 0; t < 6; t++) {
        EXPECT_FALSE(cell_uniform(b, cell[t][0], cell[t][1])) << "block " << t + 1;
        // Starting at t + 1 takes each pair once, 6 + 5 + 4 + 3 + 2 + 1 = 21 comparisons.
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
            // The weights add up to 10, so the brightness stays within 0 to 255: (100, 150, 50)
            // gives (300 + 900 + 50) / 10 = 125.
            sum += (getr(c) * 3 + getg(c) * 6 + getb(c)) / 10;
        }
    EXPECT_GT(sum / n, 80);
    EXPECT_LT(sum / n, 210);
    destroy_bitmap(b);
}

// Allegro's samples are unsigned, with silence at the middle value. Both widths are brought to one
// signed 16-bit scale, so a single threshold serves: an 8-bit 128 gives 0 and 255 gives 32512.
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
        // Length in milliseconds: 2205 samples at 22050 Hz give 100.
        EXPECT_LT(s->len * 1000 / s->freq, 200u);
        EXPECT_GT(peak(s), 4000);
    }
    // The count taken from one sound fits the other too, since memcmp is reached only when lengths
    // and bit widths are equal.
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
    // dat is an untyped pointer, so the type must be known before the cast below.
    ASSERT_EQ(dat[0].type, DAT_FONT);
    FONT *f = (FONT *)dat[0].dat;
    // Six characters of 8 pixels each.
    EXPECT_EQ(text_length(f, "X-POS:"), 48);
    EXPECT_EQ(text_height(f), 8);

    const char *probe = "F7qJ:/{";
    // At 8 bits a pixel holds the plain colour number, 0 or 1, untouched by the 16-bit conversion.
    BITMAP *mine = create_bitmap_ex(8, 8 * (int)strlen(probe), 8);
    BITMAP *ref = create_bitmap_ex(8, mine->w, 8);
    clear_to_color(mine, 0);
    clear_to_color(ref, 0);
    textout_ex(mine, f, probe, 0, 0, 1, 0);
    // font is Allegro's global, which starts at the built-in font; the comparison holds only while
    // it still points there.
    textout_ex(ref, font, probe, 0, 0, 1, 0);
    // A mismatch at x = 19 is reported as character 19 / 8 = 2, the 'q', column 19 % 8 = 3.
    for (int x = 0; x < mine->w; x++)
        for (int y = 0; y < 8; y++)
            ASSERT_EQ(getpixel(mine, x, y), getpixel(ref, x, y))
                << "glyph '" << probe[x / 8] << "' at " << x % 8 << "," << y;
    destroy_bitmap(mine);
    destroy_bitmap(ref);
    // The datafile owns the font, so f goes with it and is not destroyed separately.
    unload_datafile(dat);
}

} // namespace
