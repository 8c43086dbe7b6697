// The picture on the screen: the scale that fits a screen, and the copy of
// scaled frames, which copies only what changed: a change it misses stays on
// the screen, a pixel it scales wrongly shows there. Over it the overlay's
// parts, composed with DBUF wherever either changes and nowhere else.
#include "video.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "display.h"
#include "overlay.h"
#include "support/headless_allegro.h"

namespace {

TEST(Video, TheScaleIsTheLargestThatFitsWithRoomForPanelsInAWindow)
{
    const struct {
        int w, h, window, scale;
    } cases[] = {
        {1920, 1080, 1, 2}, {1920, 1080, 0, 2}, {3840, 2160, 1, 4}, {3840, 2160, 0, 4},
        {2560, 1440, 1, 2}, {2560, 1440, 0, 3}, {1280, 1024, 1, 1}, {1280, 1080, 1, 2},
        {1280, 960, 0, 2},  {1024, 768, 0, 1},  {640, 480, 1, 1},   {640, 480, 0, 1},
        {320, 200, 0, 1},   {7680, 4320, 1, 8}, {20000, 20000, 0, 8},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fitting_scale(c.w, c.h, c.window), c.scale)
            << c.w << " x " << c.h << (c.window ? " window" : " full screen");
}

int mismatches(BITMAP *shown_on, BITMAP *frame, int n)
{
    int bad = 0;
    for (int y = 0; y < frame->h * n; y++)
        for (int x = 0; x < frame->w * n; x++)
            bad += getpixel(shown_on, x, y) != getpixel(frame, x / n, y / n);
    return bad;
}

// A memory bitmap stands in for the screen; marks put on it survive where
// nothing changed. Changes: single pixels at the corners, a band, two bands
// far apart, and one frame wholly new.
TEST(Video, ScaledFramesCopyEveryChangeAndEachPixelAsABlock)
{
    ASSERT_TRUE(start_allegro());
    BITMAP *real_screen = screen, *real_dbuf = DBUF;
    int real_scale = SCALE;
    SCALE = 3;
    DBUF = create_bitmap(640, 480);
    screen = create_bitmap(640 * SCALE, 480 * SCALE);
    srand(7);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            putpixel(DBUF, x, y, rand() & 0xffff);
    forget_shown_frame();
    show_frame();
    EXPECT_EQ(mismatches(screen, DBUF, SCALE), 0) << "first frame";

    const struct {
        const char *what;
        int x1, y1, x2, y2;
    } changes[] = {
        {"top left pixel", 0, 0, 0, 0},     {"bottom right pixel", 639, 479, 639, 479},
        {"a cell", 120, 40, 130, 50},       {"the HUD readouts", 460, 410, 500, 470},
        {"the whole frame", 0, 0, 639, 479},
    };
    for (const auto &c : changes) {
        int mark = getpixel(DBUF, 300, 300) ^ 0xffff;
        putpixel(screen, 300 * SCALE + 1, 300 * SCALE + 1, mark);
        show_frame();
        EXPECT_EQ(getpixel(screen, 300 * SCALE + 1, 300 * SCALE + 1), mark)
            << "unchanged frame copied again";
        putpixel(screen, 300 * SCALE + 1, 300 * SCALE + 1, getpixel(DBUF, 300, 300));
        for (int y = c.y1; y <= c.y2; y++)
            for (int x = c.x1; x <= c.x2; x++)
                putpixel(DBUF, x, y, rand() & 0xffff);
        putpixel(DBUF, 639 - c.x1, 479 - c.y1, rand() & 0xffff); // a second band, mirrored
        show_frame();
        EXPECT_EQ(mismatches(screen, DBUF, SCALE), 0) << c.what;
    }
    destroy_bitmap(screen);
    destroy_bitmap(DBUF);
    screen = real_screen;
    DBUF = real_dbuf;
    SCALE = real_scale;
    forget_shown_frame();
}

// A screen of memory at a scale, a DBUF of noise, and two parts of noise of
// their own: the message at the bottom left and the help lying under it.
class Composition : public ::testing::Test {
  protected:
    BITMAP *real_screen = nullptr, *real_dbuf = nullptr;
    int real_scale = 1;
    static BITMAP *part_picture[OVERLAY_PARTS];
    static struct frame_rect part_area[OVERLAY_PARTS];

    void SetUp() override
    {
        ASSERT_TRUE(start_allegro());
        real_screen = screen;
        real_dbuf = DBUF;
        real_scale = SCALE;
        DBUF = create_bitmap(640, 480);
        srand(11);
        fill_noise(DBUF, 0, 0, 640, 480);
        part_area[OVERLAY_HELP] = {10, 96, 620, 288};
        part_area[OVERLAY_MESSAGE] = {0, 388, 150, 12};
        for (int p = 0; p < OVERLAY_PARTS; p++) {
            part_picture[p] = create_bitmap(part_area[p].w, part_area[p].h);
            fill_noise(part_picture[p], 0, 0, part_area[p].w, part_area[p].h);
        }
    }
    void TearDown() override
    {
        for (int p = 0; p < OVERLAY_PARTS; p++) {
            overlay_hide(p);
            destroy_bitmap(part_picture[p]);
        }
        struct frame_rect gone[OVERLAY_PARTS * 2];
        overlay_take_changes(gone);
        if (screen != real_screen)
            destroy_bitmap(screen);
        destroy_bitmap(DBUF);
        std::tie(screen, DBUF, SCALE) = std::make_tuple(real_screen, real_dbuf, real_scale);
        forget_shown_frame();
    }
    static void fill_noise(BITMAP *b, int x, int y, int w, int h)
    {
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++)
                putpixel(b, i, j, rand() & 0xffff);
    }
    static void paint_help(BITMAP *to, int x, int y, int scale)
    {
        overlay_paint_picture(part_picture[OVERLAY_HELP], to, x, y, scale);
    }
    static void paint_message(BITMAP *to, int x, int y, int scale)
    {
        overlay_paint_picture(part_picture[OVERLAY_MESSAGE], to, x, y, scale);
    }
    void show(int part)
    {
        overlay_show(part, part_area[part], part == OVERLAY_HELP ? paint_help : paint_message);
    }
    void use_screen(int scale)
    {
        SCALE = scale;
        screen = create_bitmap(640 * scale, 480 * scale);
        forget_shown_frame();
    }
    // What the frame pixel (fx, fy) should look like: the topmost part over
    // it, else DBUF.
    int expected(int fx, int fy, const bool *shown)
    {
        for (int p = OVERLAY_PARTS - 1; p >= 0; p--) {
            const frame_rect &a = part_area[p];
            if (shown[p] && fx >= a.x && fx < a.x + a.w && fy >= a.y && fy < a.y + a.h)
                return getpixel(part_picture[p], fx - a.x, fy - a.y);
        }
        return getpixel(DBUF, fx, fy);
    }
    int wrong_pixels(const bool *shown)
    {
        int bad = 0;
        for (int y = 0; y < 480 * SCALE; y++)
            for (int x = 0; x < 640 * SCALE; x++)
                bad += getpixel(screen, x, y) != expected(x / SCALE, y / SCALE, shown);
        return bad;
    }
    // A mark on the screen in frame pixel (fx, fy): it stays unless that
    // pixel is copied again.
    int mark(int fx, int fy)
    {
        int m = getpixel(screen, fx * SCALE, fy * SCALE) ^ 0xffff;
        putpixel(screen, fx * SCALE, fy * SCALE, m);
        return m;
    }
};
BITMAP *Composition::part_picture[OVERLAY_PARTS];
struct frame_rect Composition::part_area[OVERLAY_PARTS];

// At each scale, in turn: a part shown, DBUF changing under and beside it,
// the frame unchanged, a second part under the first, each taken away. After
// every step the screen is exactly DBUF with the parts on top, and marks put
// where the step changed nothing are still there: nothing else was copied
// (but at 1x, where a changed DBUF is copied whole, as it always was).
TEST_F(Composition, PartsLieOverDBUFAndOnlyWhatChangedIsCopied)
{
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        use_screen(scale);
        bool shown[OVERLAY_PARTS] = {false, false};
        show_frame();
        ASSERT_EQ(wrong_pixels(shown), 0) << "first frame";

        struct Mark {
            int fx, fy;
        };
        const struct {
            const char *what;
            std::function<void()> step;
            std::vector<Mark> untouched; // frame pixels the step must not copy
            bool dbuf_changes;
        } steps[] = {
            {"the message shown", [&] { show(OVERLAY_MESSAGE), shown[OVERLAY_MESSAGE] = true; },
             {{639, 0}, {0, 387}, {150, 395}}, false},
            {"DBUF changed across the message's rows, beside it",
             [&] { fill_noise(DBUF, 300, 380, 100, 20); }, {{639, 0}, {149, 390}, {0, 379}}, true},
            {"DBUF changed under the message", [&] { fill_noise(DBUF, 20, 385, 40, 10); },
             {{639, 0}, {0, 384}}, true},
            {"nothing changed", [&] {}, {{639, 0}, {0, 390}, {320, 240}}, false},
            {"the help shown under the message", [&] { show(OVERLAY_HELP), shown[OVERLAY_HELP] = true; },
             {{639, 0}, {9, 200}, {630, 200}, {320, 95}}, false},
            {"DBUF changed under the help", [&] { fill_noise(DBUF, 100, 150, 30, 30); },
             {{639, 0}, {320, 240}}, true},
            {"the message taken away",
             [&] { overlay_hide(OVERLAY_MESSAGE), shown[OVERLAY_MESSAGE] = false; },
             {{639, 0}, {320, 240}, {0, 387}}, false},
            {"the help taken away", [&] { overlay_hide(OVERLAY_HELP), shown[OVERLAY_HELP] = false; },
             {{639, 0}, {0, 390}, {5, 200}}, false},
        };
        for (const auto &st : steps) {
            SCOPED_TRACE(st.what);
            std::vector<int> marks;
            for (const Mark &m : st.untouched)
                marks.push_back(mark(m.fx, m.fy));
            st.step();
            show_frame();
            for (size_t i = 0; i < marks.size(); i++) {
                const Mark &m = st.untouched[i];
                if (!(st.dbuf_changes && scale == 1)) {
                    EXPECT_EQ(getpixel(screen, m.fx * SCALE, m.fy * SCALE), marks[i])
                        << "copied again: " << m.fx << "," << m.fy;
                }
                putpixel(screen, m.fx * SCALE, m.fy * SCALE, expected(m.fx, m.fy, shown));
            }
            EXPECT_EQ(wrong_pixels(shown), 0);
        }
        destroy_bitmap(screen);
        screen = real_screen;
    }
}

} // namespace
