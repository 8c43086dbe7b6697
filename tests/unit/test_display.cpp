// Level view and HUD panel, checked pixel by pixel in a headless 640 x 480
// back buffer, against a sprite sheet and a HUD bar made here so that a wrong
// offset, scale or colour shows.
#include "display.h"
#include "video.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "level.h"
#include "resources.h"
#include "support/data_dirs.h"
#include "support/headless_allegro.h"

namespace {

// Taken by a static initialiser, before main and so before any test has
// drawn: the program starts without a back buffer.
const BITMAP *const DBUF_AT_LOAD = DBUF;

TEST(DisplayStart, NoBackBufferBeforeStart)
{
    EXPECT_EQ(DBUF_AT_LOAD, nullptr);
}

// The test's own copy of the sprite cells and palette squares, so that a
// wrong table in the code cannot agree with itself.
const int CELL_X[7] = {0, 110, 120, 130, 140, 140, 140};
const int CELL_Y[7] = {0, 14, 14, 14, 14, 24, 34};
const int PREV_X[7] = {0, 320, 320, 320, 340, 340, 340};
const int PREV_Y[7] = {0, 410, 430, 450, 410, 430, 450};

int bg()
{
    return makecol(64, 64, 92);
}
int white()
{
    return makecol(255, 255, 255);
}
int black()
{
    return makecol(0, 0, 0);
}

// Every pixel of every cell distinct in 5-6-5; the rest of the sheet in red
// tones that no cell uses, so a shifted source rectangle picks up wrong pixels.
BITMAP *make_sheet()
{
    BITMAP *b = create_bitmap(160, 50);
    for (int j = 0; j < b->h; j++)
        for (int i = 0; i < b->w; i++)
            putpixel(b, i, j, makecol(255, (i * 7) & 255, (j * 11) & 255));
    for (int t = 1; t <= 6; t++)
        for (int row = 0; row < 10; row++)
            for (int col = 0; col < 10; col++)
                putpixel(b, CELL_X[t] + col, CELL_Y[t] + row,
                         makecol(t * 40, col * 25, row * 25));
    return b;
}

// Never black, never white, never the readout blue, and no two neighbours alike.
int bar_colour(int i, int j)
{
    return makecol(100 + i % 50, 150 + j % 40, 50 + (i + j) % 100);
}

BITMAP *make_bar()
{
    BITMAP *b = create_bitmap(640, 80);
    for (int j = 0; j < 80; j++)
        for (int i = 0; i < 640; i++)
            putpixel(b, i, j, bar_colour(i, j));
    return b;
}

int sprite(int type, int col, int row)
{
    return getpixel(IMAGE[0], CELL_X[type] + col, CELL_Y[type] + row);
}

// The library's own blend of one pixel, on a 1 x 1 bitmap in the same mode.
int library_tint(int under)
{
    BITMAP *one = create_bitmap(1, 1);
    putpixel(one, 0, 0, under);
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, 64);
    rectfill(one, 0, 0, 0, 0, makecol(0, 0, 255));
    drawing_mode(DRAW_MODE_SOLID, NULL, 0, 0);
    int c = getpixel(one, 0, 0);
    destroy_bitmap(one);
    return c;
}

// A quarter of the way from from to to, rounded down (towards minus
// infinity), as Allegro's 16-bit blender moves a channel.
int quarter_towards(int from, int to)
{
    int d = to - from;
    return from + (d >= 0 ? d / 4 : -((3 - d) / 4));
}

// The marker's tint of the pixel under it, channel by channel in 16-bit
// colour: a quarter blue (full blue, no red, no green), three quarters the
// pixel.
int tint(int under)
{
    int r = (under >> _rgb_r_shift_16) & 31, g = (under >> _rgb_g_shift_16) & 63,
        b = (under >> _rgb_b_shift_16) & 31;
    return quarter_towards(r, 0) << _rgb_r_shift_16 | quarter_towards(g, 0) << _rgb_g_shift_16 |
           quarter_towards(b, 31) << _rgb_b_shift_16;
}

// One quarter blue, three quarters the pixel under it, within one step of
// each 5-6-5 channel.
::testing::AssertionResult quarter_blue(int got, int under)
{
    int r = getr(got) >> 3, g = getg(got) >> 2, b = getb(got) >> 3;
    int ur = getr(under) >> 3, ug = getg(under) >> 2, ub = getb(under) >> 3;
    double er = 0.75 * ur, eg = 0.75 * ug, eb = 0.75 * ub + 0.25 * 31;
    if (abs(r - er) <= 1 && abs(g - eg) <= 1 && abs(b - eb) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << r << "," << g << "," << b << " (5-6-5) over " << ur << "," << ug << ","
           << ub << ", expected about " << er << "," << eg << "," << eb;
}

// What the level area holds before the marker: the cell's sprite or the
// background; row 400 is the background fill's last row.
int scene(int px, int py)
{
    if (py >= 400)
        return bg();
    int t = LEVEL[py / 10][px / 10];
    return t >= 1 && t <= 6 ? sprite(t, px % 10, py % 10) : bg();
}

// The picture blit_level must leave, from the grid and the cursor alone.
int expected_level(int px, int py)
{
    int x1 = 10 * XPOS, y1 = 10 * YPOS;
    if (px < x1 || px > x1 + 10 || py < y1 || py > y1 + 10)
        return scene(px, py);
    if (px == x1 || px == x1 + 10 || py == y1 || py == y1 + 10)
        return white();
    return tint(scene(px, py));
}

class Display : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_allegro();
        DBUF = create_bitmap(640, 480);
        clear_to_color(DBUF, makecol(255, 0, 255));
        IMAGE[0] = make_sheet();
        IMAGE[2] = make_bar();
        clear_level();
        XPOS = YPOS = 0;
        drawing_mode(DRAW_MODE_SOLID, NULL, 0, 0);
    }
    void TearDown() override
    {
        drawing_mode(DRAW_MODE_SOLID, NULL, 0, 0);
        destroy_bitmap(DBUF);
        destroy_bitmap(IMAGE[0]);
        destroy_bitmap(IMAGE[2]);
        DBUF = IMAGE[0] = IMAGE[2] = NULL;
    }

    // One frame's level view, as the frame loop composes it.
    void frame_level()
    {
        draw_background();
        blit_level();
    }

    void expect_level_area()
    {
        int wrong = 0;
        for (int py = 0; py <= 400 && wrong < 5; py++)
            for (int px = 0; px < 640 && wrong < 5; px++) {
                int want = expected_level(px, py), got = getpixel(DBUF, px, py);
                if (got != want) {
                    ADD_FAILURE() << "pixel (" << px << ", " << py << ") is " << got
                                  << ", expected " << want;
                    wrong++;
                }
            }
    }
};

TEST_F(Display, TintIsOneQuarterBlueAsTheLibraryBlends)
{
    const int unders[] = {bg(), makecol(0, 0, 0), makecol(255, 255, 255), sprite(1, 9, 9),
                          sprite(6, 0, 5)};
    for (int under : unders) {
        SCOPED_TRACE(under);
        EXPECT_TRUE(quarter_blue(library_tint(under), under));
    }
}

// The tests of the marker expect tint(): it must be what the library's
// blender makes of every 16-bit pixel, all 65536 of them in one fill.
TEST_F(Display, TintIsTheLibrarysBlendOfEveryPixel)
{
    BITMAP *all = create_bitmap_ex(16, 256, 256);
    for (int v = 0; v < 65536; v++)
        putpixel(all, v % 256, v / 256, v);
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, 64);
    rectfill(all, 0, 0, 255, 255, makecol(0, 0, 255));
    drawing_mode(DRAW_MODE_SOLID, NULL, 0, 0);
    int wrong = 0;
    for (int v = 0; v < 65536 && wrong < 5; v++)
        if (getpixel(all, v % 256, v / 256) != tint(v)) {
            ADD_FAILURE() << "pixel " << v << ": the library makes "
                          << getpixel(all, v % 256, v / 256) << ", tint() " << tint(v);
            wrong++;
        }
    destroy_bitmap(all);
}

struct Scene {
    const char *name;
    int xpos, ypos;
    void (*fill)(void);
};

void fill_none(void) {}

// Blocks under and around the cursor at (4, 3), distinct from each other.
void fill_around_4_3(void)
{
    LEVEL[3][4] = 2;
    LEVEL[3][5] = 5;
    LEVEL[4][4] = 6;
    LEVEL[4][5] = 1;
    LEVEL[2][4] = 3;
    LEVEL[3][3] = 4;
}

void fill_all_types(void)
{
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            LEVEL[r][c] = (signed char)((r * 5 + c) % 6 + 1);
}

// Values no block type has, among blocks, so a stray draw would show.
void fill_non_types(void)
{
    const signed char odd[] = {0, 7, 10, 65, -60, -1, 127, -128};
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            LEVEL[r][c] = (c + r) % 2 ? odd[(r + c / 2) % 8] : (signed char)(c % 6 + 1);
}

TEST_F(Display, LevelAreaShowsBlocksAndMarker)
{
    const Scene scenes[] = {
        {"empty grid, cursor (0, 0)", 0, 0, fill_none},
        {"cursor on a block among blocks", 4, 3, fill_around_4_3},
        {"full grid, cursor in the middle", 31, 17, fill_all_types},
        {"full grid, cursor (63, 39)", 63, 39, fill_all_types},
        {"values 0, 7, 10, 65, -60 ... draw nothing", 20, 20, fill_non_types},
        {"cursor in column 63", 63, 5, fill_none},
        {"cursor in row 39", 10, 39, fill_none},
    };
    for (const Scene &s : scenes) {
        SCOPED_TRACE(s.name);
        clear_level();
        s.fill();
        XPOS = s.xpos;
        YPOS = s.ypos;
        frame_level();
        expect_level_area();
    }
}

TEST_F(Display, MarkerOnEmptyGridAtOrigin)
{
    frame_level();
    for (int i = 0; i <= 10; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(getpixel(DBUF, i, 0), white());
        EXPECT_EQ(getpixel(DBUF, i, 10), white());
        EXPECT_EQ(getpixel(DBUF, 0, i), white());
        EXPECT_EQ(getpixel(DBUF, 10, i), white());
    }
    int tinted = tint(bg());
    EXPECT_TRUE(quarter_blue(tinted, bg()));
    for (int j = 1; j <= 9; j++)
        for (int i = 1; i <= 9; i++)
            ASSERT_EQ(getpixel(DBUF, i, j), tinted) << i << "," << j;
    EXPECT_EQ(getpixel(DBUF, 11, 5), bg());
    EXPECT_EQ(getpixel(DBUF, 5, 11), bg());
    EXPECT_EQ(getpixel(DBUF, 11, 11), bg());
}

TEST_F(Display, BlockShowsThroughTintAndNeighboursCarryOutline)
{
    fill_around_4_3();
    XPOS = 4;
    YPOS = 3;
    frame_level();
    for (int j = 1; j <= 9; j++)
        for (int i = 1; i <= 9; i++) {
            int got = getpixel(DBUF, 40 + i, 30 + j);
            ASSERT_TRUE(quarter_blue(got, sprite(2, i, j))) << i << "," << j;
        }
    // Right neighbour's first column and lower neighbour's first row.
    for (int k = 0; k <= 10; k++) {
        EXPECT_EQ(getpixel(DBUF, 50, 30 + k), white()) << k;
        EXPECT_EQ(getpixel(DBUF, 40 + k, 40), white()) << k;
    }
    // Past the outline the neighbours are untouched.
    EXPECT_EQ(getpixel(DBUF, 51, 31), sprite(5, 1, 1));
    EXPECT_EQ(getpixel(DBUF, 41, 41), sprite(6, 1, 1));
    EXPECT_EQ(getpixel(DBUF, 51, 41), sprite(1, 1, 1));
    EXPECT_EQ(getpixel(DBUF, 39, 35), sprite(4, 9, 5));
    EXPECT_EQ(getpixel(DBUF, 45, 29), sprite(3, 5, 9));
}

TEST_F(Display, MarkerInColumn63IsOpenOnTheRight)
{
    XPOS = 63;
    YPOS = 5;
    frame_level();
    int tinted = tint(bg());
    for (int k = 0; k <= 10; k++)
        EXPECT_EQ(getpixel(DBUF, 630, 50 + k), white()) << k;
    for (int px = 630; px <= 639; px++) {
        EXPECT_EQ(getpixel(DBUF, px, 50), white()) << px;
        EXPECT_EQ(getpixel(DBUF, px, 60), white()) << px;
    }
    for (int py = 51; py <= 59; py++) {
        EXPECT_EQ(getpixel(DBUF, 639, py), tinted) << py;
        EXPECT_EQ(getpixel(DBUF, 631, py), tinted) << py;
    }
}

TEST_F(Display, MarkerInRow39IsCoveredByTheHudOnRow400)
{
    XPOS = 10;
    YPOS = 39;
    frame_level();
    EXPECT_EQ(getpixel(DBUF, 100, 390), white());
    EXPECT_EQ(getpixel(DBUF, 105, 399), tint(bg()));
    EXPECT_EQ(getpixel(DBUF, 105, 400), white());
    draw_HUD();
    for (int px = 0; px < 640; px++)
        ASSERT_EQ(getpixel(DBUF, px, 400), bar_colour(px, 0)) << px;
    EXPECT_EQ(getpixel(DBUF, 105, 399), tint(bg()));
}

TEST_F(Display, DrawingModeIsSolidAfterLevelView)
{
    XPOS = 7;
    YPOS = 7;
    frame_level();
    const int colour = makecol(10, 200, 30);
    const int spots[][2] = {{200, 200}, {75, 75}};
    for (auto &p : spots) {
        rectfill(DBUF, p[0], p[1], p[0], p[1], colour);
        EXPECT_EQ(getpixel(DBUF, p[0], p[1]), colour) << p[0] << "," << p[1];
    }
}

// ---------------------------------------------------------------- HUD panel

TEST_F(Display, HudBarBlackSquareAndPaletteGrid)
{
    frame_level();
    draw_HUD();
    // Regions nothing is drawn on: left of the square, the top rows, the gap
    // between palette and labels, below the palette.
    struct {
        int x1, y1, x2, y2;
    } bare[] = {{0, 400, 299, 479},   {0, 400, 639, 409},   {361, 400, 369, 479},
                {300, 400, 319, 429}, {300, 451, 319, 479}, {300, 471, 369, 479}};
    for (auto &r : bare)
        for (int py = r.y1; py <= r.y2; py++)
            for (int px = r.x1; px <= r.x2; px++)
                ASSERT_EQ(getpixel(DBUF, px, py), bar_colour(px, py - 400)) << px << "," << py;

    for (int py = 430; py <= 450; py++)
        for (int px = 300; px <= 320; px++)
            ASSERT_EQ(getpixel(DBUF, px, py), black()) << px << "," << py;

    for (int gx : {320, 340, 360})
        for (int py = 410; py <= 470; py++)
            ASSERT_EQ(getpixel(DBUF, gx, py), black()) << gx << "," << py;
    for (int gy : {410, 430, 450, 470})
        for (int px = 320; px <= 360; px++)
            ASSERT_EQ(getpixel(DBUF, px, gy), black()) << px << "," << gy;
}

TEST_F(Display, PalettePreviewsAreSpriteCellsAtTwiceTheSize)
{
    frame_level();
    draw_HUD();
    for (int t = 1; t <= 6; t++) {
        SCOPED_TRACE(t);
        for (int j = 1; j <= 19; j++)
            for (int i = 1; i <= 19; i++)
                ASSERT_EQ(getpixel(DBUF, PREV_X[t] + i, PREV_Y[t] + j), sprite(t, i / 2, j / 2))
                    << i << "," << j;
    }
}

// The HUD's texts by where they lie, not by a second drawing of the panel:
// the end-to-end frame model is the one oracle of their glyphs. A text's ink
// is found where the font puts it for the text alone at (0, 0); on the panel
// each text's colour must cover exactly that box moved to its corner, and
// the bar show everywhere else right of the palette.
const int LABEL_X = 370, VALUE_X = 460, SHADOW = 2, ROW_Y[3] = {410, 430, 450};
const char *const LABELS[3] = {"X-POS:", "Y-POS:", "BTYPE:"};

struct Box {
    int x1 = 9999, y1 = 9999, x2 = -1, y2 = -1; // inclusive; empty as made
    void take(int px, int py)
    {
        x1 = std::min(x1, px), y1 = std::min(y1, py), x2 = std::max(x2, px), y2 = std::max(y2, py);
    }
    Box moved(int dx, int dy) const { return {x1 + dx, y1 + dy, x2 + dx, y2 + dy}; }
    bool operator==(const Box &o) const
    {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    }
};

std::ostream &operator<<(std::ostream &os, const Box &b)
{
    return os << "(" << b.x1 << ", " << b.y1 << ")-(" << b.x2 << ", " << b.y2 << ")";
}

Box ink(const char *text)
{
    BITMAP *b = create_bitmap(text_length(font, text) + 1, text_height(font) + 1);
    clear_to_color(b, 0);
    textout_ex(b, font, text, 0, 0, 1, -1);
    Box box;
    for (int py = 0; py < b->h; py++)
        for (int px = 0; px < b->w; px++)
            if (getpixel(b, px, py) == 1)
                box.take(px, py);
    destroy_bitmap(b);
    return box;
}

// The box of pixels of one colour in rows y..y+19, columns x1..x2.
Box found(int colour, int x1, int x2, int y)
{
    Box box;
    for (int py = y; py < y + 20; py++)
        for (int px = x1; px <= x2; px++)
            if (getpixel(DBUF, px, py) == colour)
                box.take(px, py);
    return box;
}

::testing::AssertionResult texts_in_place(const char *const values[3])
{
    int pale = makecol(192, 192, 255);
    for (int k = 0; k < 3; k++) {
        int y = ROW_Y[k];
        const struct {
            const char *what;
            Box got, want;
        } texts[] = {
            {LABELS[k], found(black(), 362, VALUE_X - 1, y), ink(LABELS[k]).moved(LABEL_X, y)},
            {values[k], found(pale, VALUE_X, 639, y), ink(values[k]).moved(VALUE_X, y)},
            {"shadow", found(black(), VALUE_X, 639, y),
             ink(values[k]).moved(VALUE_X + SHADOW, y + SHADOW)},
        };
        for (const auto &t : texts)
            if (!(t.got == t.want))
                return ::testing::AssertionFailure() << "\"" << t.what << "\" of row " << y
                                                     << " covers " << t.got << ", not " << t.want;
    }
    for (int py = 400; py <= 479; py++)
        for (int px = 362; px <= 639; px++) {
            int got = getpixel(DBUF, px, py);
            if (got != bar_colour(px, py - 400) && got != pale && got != black())
                return ::testing::AssertionFailure() << "pixel (" << px << ", " << py << ")";
        }
    return ::testing::AssertionSuccess();
}

struct Readout {
    int xpos, ypos, cell;
    const char *xs, *ys, *cs;
};

const Readout READOUTS[] = {
    {0, 0, 0, "0", "0", "0"},         {63, 39, 0, "63", "39", "0"},
    {12, 7, 4, "12", "7", "4"},       {5, 30, 10, "5", "30", "10"},
    {40, 2, -60, "40", "2", "-60"},   {63, 39, 127, "63", "39", "127"},
    {1, 1, -128, "1", "1", "-128"},
};

void check_readouts(FONT *f)
{
    ASSERT_NE(f, nullptr);
    FONT *saved = font;
    font = f;
    for (const Readout &r : READOUTS) {
        SCOPED_TRACE(std::string(r.xs) + " " + r.ys + " " + r.cs);
        XPOS = r.xpos;
        YPOS = r.ypos;
        LEVEL[YPOS][XPOS] = (signed char)r.cell;
        draw_HUD();
        const char *const values[3] = {r.xs, r.ys, r.cs};
        EXPECT_TRUE(texts_in_place(values));
        EXPECT_STREQ(tmpstr, r.cs);
    }
    font = saved;
}

TEST_F(Display, LabelsAndReadoutsWithBuiltInFont)
{
    check_readouts(font);
}

TEST_F(Display, LabelsAndReadoutsWithGeneratedFont)
{
    if (!res_dir())
        GTEST_SKIP() << "QUORLED_RES_DIR unset";
    std::string path = res_path("fonts.dat");
    DATAFILE *d = load_datafile(path.c_str());
    if (!d)
        GTEST_SKIP() << "no readable " << path;
    ASSERT_EQ(d[0].type, DAT_FONT);
    check_readouts((FONT *)d[0].dat);
    unload_datafile(d);
}

TEST_F(Display, ReadoutShrinkingFrom10To9LeavesNoStaleDigit)
{
    XPOS = 10;
    YPOS = 9;
    LEVEL[9][10] = 10;
    draw_HUD();
    // The next frame: the keys moved the cursor and changed the cell.
    XPOS = 9;
    LEVEL[9][9] = 9;
    draw_HUD();
    const char *const values[3] = {"9", "9", "9"};
    EXPECT_TRUE(texts_in_place(values)); // a stale 0 would lie out of the one digit's box
}

bool same_pixels(BITMAP *a, BITMAP *b)
{
    for (int py = 0; py < 480; py++)
        for (int px = 0; px < 640; px++)
            if (getpixel(a, px, py) != getpixel(b, px, py))
                return false;
    return true;
}

// The screen is a memory bitmap here. A mark put on it survives only a skipped
// copy; a change anywhere in the frame, first pixel to last, must be copied.
TEST_F(Display, ShowFrameCopiesEveryChangedFrameAndSkipsAnUnchangedOne)
{
    BITMAP *real_screen = screen;
    screen = create_bitmap(640, 480);
    clear_to_color(screen, makecol(0, 255, 0));
    frame_level();
    show_frame();
    EXPECT_TRUE(same_pixels(screen, DBUF)) << "first frame not copied";

    const struct {
        int x, y;
    } changes[] = {{0, 0}, {639, 479}, {320, 240}, {639, 0}};
    for (const auto &c : changes) {
        int mark = getpixel(DBUF, 5, 5) ^ 0xffff;
        putpixel(screen, 5, 5, mark);
        show_frame();
        EXPECT_EQ(getpixel(screen, 5, 5), mark) << "unchanged frame copied again";
        putpixel(DBUF, c.x, c.y, getpixel(DBUF, c.x, c.y) ^ 1);
        show_frame();
        EXPECT_TRUE(same_pixels(screen, DBUF))
            << "frame changed at (" << c.x << ", " << c.y << ") not copied";
    }
    destroy_bitmap(screen);
    screen = real_screen;
}


// The frame loop draws only when take_view_change says so: a change it misses
// leaves a stale picture on the screen. Each input of the view, alone, must
// count once; a move undone before the next frame leaves the view as it was.
TEST_F(Display, EveryChangeOfGridAndCursorIsTakenOnce)
{
    take_view_change(); // whatever earlier tests left is now the drawn view
    const struct {
        const char *what;
        void (*change)(void);
        bool changed;
    } cases[] = {
        {"nothing", [] {}, false},
        {"cursor right", [] { XPOS = 1; }, true},
        {"cursor down", [] { YPOS = 1; }, true},
        {"block under the cursor", [] { LEVEL[1][1] = 3; }, true},
        {"block far from the cursor", [] { LEVEL[39][63] = 6; }, true},
        {"byte that is no block", [] { LEVEL[20][20] = 'A'; }, true},
        {"cell emptied", [] { LEVEL[39][63] = 0; }, true},
        {"cursor there and back", [] { XPOS = 2; XPOS = 1; }, false},
    };
    for (const auto &c : cases) {
        c.change();
        EXPECT_EQ(take_view_change(), c.changed) << c.what;
        EXPECT_FALSE(take_view_change()) << c.what << ", asked again";
    }
}

} // namespace
