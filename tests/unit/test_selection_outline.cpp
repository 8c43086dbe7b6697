// The selection's outline over the picture: where it lies for rectangles in
// the middle and at the level's edges, painted at the screen's scale, and
// that a selection that changes shows anew only the edges that moved.
#include "selection_outline.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "overlay.h"
#include "support/headless_allegro.h"

namespace {

const int MAGENTA_RGB[3] = {255, 0, 255};

using Pixel = std::pair<int, int>;

struct Changes {
    struct frame_rect r[OVERLAY_PARTS * 2];
    int n;
};

Changes take_changes()
{
    Changes c;
    c.n = overlay_take_changes(c.r);
    return c;
}

bool meets(const frame_rect &a, const frame_rect &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The pixels of the level area (640 x 400) within one frame pixel of the
// border of the cells: the line the outline should be.
std::set<Pixel> border_of(cell_rect r)
{
    int left = 10 * r.column, top = 10 * r.row;
    int right = left + 10 * r.width, bottom = top + 10 * r.height; // past the cells
    std::set<Pixel> band;
    for (int y = top - 1; y <= bottom; y++)
        for (int x = left - 1; x <= right; x++) {
            bool inside = x > left && x < right - 1 && y > top && y < bottom - 1;
            if (!inside && x >= 0 && x < 640 && y >= 0 && y < 400)
                band.insert({x, y});
        }
    return band;
}

class Outline : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_allegro());
        show_selection_outline({0, 0, 0, 0});
        take_changes();
    }
    void TearDown() override
    {
        show_selection_outline({0, 0, 0, 0});
        take_changes();
    }
};

// For each rectangle, at 1x and 3x: the outline paints exactly the line on
// its cells' border, clipped to the level area, each frame pixel a whole
// block of the scale, and in two colours on every side, so that it shows
// over any block and over the background.
TEST_F(Outline, LiesOnTheBorderOfTheCellsInTwoColoursWithinTheLevelArea)
{
    const struct {
        const char *what;
        cell_rect r;
    } cases[] = {
        {"in the middle", {10, 5, 3, 2}},
        {"one cell", {20, 20, 1, 1}},
        {"at the top left corner", {0, 0, 2, 2}},
        {"at the bottom right corner, over the HUD's edge", {60, 37, 4, 3}},
        {"the whole grid", {0, 0, 64, 40}},
        {"one row", {5, 12, 30, 1}},
    };
    for (int scale : {1, 3}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(scale) + "x");
            show_selection_outline(c.r);
            BITMAP *to = create_bitmap(640 * scale, 480 * scale);
            int magenta = makecol(MAGENTA_RGB[0], MAGENTA_RGB[1], MAGENTA_RGB[2]);
            clear_to_color(to, magenta);
            overlay_paint(to, 0, 0, scale, {0, 0, 640, 480});

            std::set<Pixel> painted;
            std::set<int> colours;
            for (int fy = 0; fy < 480; fy++)
                for (int fx = 0; fx < 640; fx++) {
                    int p = getpixel(to, fx * scale, fy * scale);
                    for (int j = 0; j < scale; j++)
                        for (int i = 0; i < scale; i++)
                            ASSERT_EQ(getpixel(to, fx * scale + i, fy * scale + j), p)
                                << "frame pixel " << fx << "," << fy << " is no whole block";
                    if (p != magenta) {
                        painted.insert({fx, fy});
                        colours.insert(p);
                    }
                }
            EXPECT_EQ(painted, border_of(c.r));
            EXPECT_EQ(colours.size(), 2u);
            // Each side of the cells: the pixel row or column just inside it.
            int left = 10 * c.r.column, top = 10 * c.r.row;
            int right = left + 10 * c.r.width - 1, bottom = top + 10 * c.r.height - 1;
            const Pixel from[4] = {{left, top}, {left, bottom}, {left, top}, {right, top}};
            const Pixel step[4] = {{1, 0}, {1, 0}, {0, 1}, {0, 1}};
            for (int side = 0; side < 4; side++) {
                std::set<int> seen;
                for (Pixel p = from[side]; p.first <= right && p.second <= bottom;
                     p = {p.first + step[side].first, p.second + step[side].second})
                    seen.insert(getpixel(to, p.first * scale, p.second * scale));
                EXPECT_EQ(seen.size(), 2u) << "side " << side << " is not dashed in two colours";
            }
            destroy_bitmap(to);
        }
    }
}

// Growing by a column composes again the edges that moved (top, bottom and
// the right side), never the left side nor the cells inside; the same
// rectangle again costs nothing; no rectangle takes the outline away.
TEST_F(Outline, AChangeShowsAnewOnlyTheEdgesThatMoved)
{
    show_selection_outline({10, 5, 3, 2});
    Changes shown = take_changes();
    EXPECT_GT(shown.n, 0);

    show_selection_outline({10, 5, 3, 2});
    EXPECT_FALSE(overlay_changed()) << "the same rectangle was shown anew";

    show_selection_outline({10, 5, 4, 2});
    Changes grown = take_changes();
    const frame_rect left_side = {99, 51, 2, 18}, inside = {101, 51, 38, 18};
    const frame_rect old_right = {129, 51, 2, 18}, new_right = {139, 51, 2, 18};
    bool covers_old = false, covers_new = false;
    for (int i = 0; i < grown.n; i++) {
        EXPECT_FALSE(meets(grown.r[i], left_side)) << "the left side was composed again";
        EXPECT_FALSE(meets(grown.r[i], {101, 51, 28, 18})) << "the cells inside were composed";
        covers_old |= meets(grown.r[i], old_right);
        covers_new |= meets(grown.r[i], new_right);
    }
    EXPECT_TRUE(covers_old) << "the old right side stays on the screen";
    EXPECT_TRUE(covers_new);
    EXPECT_TRUE(overlay_meets(new_right));
    EXPECT_FALSE(overlay_meets(old_right));
    EXPECT_FALSE(overlay_meets(inside));

    show_selection_outline({0, 0, 0, 0});
    Changes hidden = take_changes();
    EXPECT_GT(hidden.n, 0);
    EXPECT_FALSE(overlay_meets({0, 0, 640, 480}));
}

} // namespace
