// The selection's outline. It lies on the border between the selected cells
// and the others, a pixel of the frame on either side, so it hides no more
// of a selected block than its outermost pixels and still shows where the
// selection meets the level's edge. Dashes of black and yellow: over any
// block or the background one of the two stands out. A dash's place is
// fixed in the frame, so dashes do not crawl as the selection grows.
#include "selection_outline.h"

#include <allegro.h>

#include "overlay.h"

#define CELL 10
#define LEVEL_W 640 // the level area in the frame
#define LEVEL_H 400
#define DASH 4 // frame pixels

enum { TOP, BOTTOM, LEFT, RIGHT, EDGES };

static struct cell_rect outlined; // what is shown; 0 x 0: nothing
static struct frame_rect edge_area[EDGES];

static int dash_colour(BITMAP *to, int along)
{
    return along / DASH % 2 ? makecol_depth(bitmap_color_depth(to), 0, 0, 0)
                            : makecol_depth(bitmap_color_depth(to), 255, 216, 0);
}

// An edge's dashes, along its length: x for the top and bottom, y for the
// sides.
static void paint_edge(int edge, BITMAP *to, int x, int y, int scale)
{
    struct frame_rect a = edge_area[edge];
    int across = edge == TOP || edge == BOTTOM;
    int from = across ? a.x : a.y, length = across ? a.w : a.h;
    for (int at = from; at < from + length;) {
        int end = (at / DASH + 1) * DASH;
        if (end > from + length)
            end = from + length;
        int colour = dash_colour(to, at), d0 = (at - from) * scale, d1 = (end - from) * scale - 1;
        if (across)
            rectfill(to, x + d0, y, x + d1, y + a.h * scale - 1, colour);
        else
            rectfill(to, x, y + d0, x + a.w * scale - 1, y + d1, colour);
        at = end;
    }
}

static void paint_top(BITMAP *to, int x, int y, int scale)
{
    paint_edge(TOP, to, x, y, scale);
}

static void paint_bottom(BITMAP *to, int x, int y, int scale)
{
    paint_edge(BOTTOM, to, x, y, scale);
}

static void paint_left(BITMAP *to, int x, int y, int scale)
{
    paint_edge(LEFT, to, x, y, scale);
}

static void paint_right(BITMAP *to, int x, int y, int scale)
{
    paint_edge(RIGHT, to, x, y, scale);
}

static const overlay_painter PAINTER[EDGES] = {paint_top, paint_bottom, paint_left, paint_right};

// The part of r inside the level area; none left is 0 x 0.
static struct frame_rect in_level(struct frame_rect r)
{
    int x1 = r.x < 0 ? 0 : r.x, y1 = r.y < 0 ? 0 : r.y;
    int x2 = r.x + r.w > LEVEL_W ? LEVEL_W : r.x + r.w;
    int y2 = r.y + r.h > LEVEL_H ? LEVEL_H : r.y + r.h;
    if (x2 <= x1 || y2 <= y1)
        return {0, 0, 0, 0};
    return {x1, y1, x2 - x1, y2 - y1};
}

// The four edges of the line two pixels wide on the border of r's cells;
// the top and bottom edges take the corners.
static void edges_of(struct cell_rect r, struct frame_rect *e)
{
    int left = r.column * CELL, top = r.row * CELL;
    int right = left + r.width * CELL, bottom = top + r.height * CELL; // past the cells
    e[TOP] = in_level({left - 1, top - 1, right - left + 2, 2});
    e[BOTTOM] = in_level({left - 1, bottom - 1, right - left + 2, 2});
    e[LEFT] = in_level({left - 1, top + 1, 2, bottom - top - 2});
    e[RIGHT] = in_level({right - 1, top + 1, 2, bottom - top - 2});
}

static int same_area(struct frame_rect a, struct frame_rect b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

void show_selection_outline(struct cell_rect r)
{
    if (r.width <= 0 || r.height <= 0)
        r = {0, 0, 0, 0};
    if (r.column == outlined.column && r.row == outlined.row && r.width == outlined.width &&
        r.height == outlined.height)
        return;
    struct frame_rect now[EDGES] = {};
    if (r.width > 0)
        edges_of(r, now);
    for (int e = 0; e < EDGES; e++) {
        int was_shown = edge_area[e].w > 0, shown = now[e].w > 0;
        if (was_shown && shown && same_area(edge_area[e], now[e]))
            continue;
        edge_area[e] = now[e];
        if (shown)
            overlay_show(OVERLAY_SELECTION_TOP + e, now[e], PAINTER[e]);
        else
            overlay_hide(OVERLAY_SELECTION_TOP + e);
    }
    outlined = r;
}
