// The picture on the screen: the scale that fits a screen, and the copy of
// scaled frames, which copies only what changed: a change it misses stays on
// the screen, a pixel it scales wrongly shows there.
#include "video.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include "display.h"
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

} // namespace
