// What is drawn over the picture on the screen and never into DBUF: the
// selection's outline, the message line, the help. Each part covers a rectangle of the frame and is
// painted at the screen's scale over DBUF's pixels there; the screen module
// composes the two wherever DBUF or a part changed, and nowhere else.
#ifndef QUORLED_OVERLAY_H
#define QUORLED_OVERLAY_H

#include <allegro.h>

// The parts, painted in this order: a later one lies over an earlier one.
// The selection's outline is four, an edge each, so that a selection that
// grows by a cell composes again the edges that moved, not all it covers.
enum overlay_part {
    OVERLAY_SELECTION_TOP,
    OVERLAY_SELECTION_BOTTOM,
    OVERLAY_SELECTION_LEFT,
    OVERLAY_SELECTION_RIGHT,
    OVERLAY_HELP,
    OVERLAY_MESSAGE,
    OVERLAY_PARTS
};

// A rectangle of the frame (DBUF's pixels), w x h from its top-left (x, y).
struct frame_rect {
    int x, y, w, h;
};

// Paints a part with the top-left of its rectangle at (x, y) of to, each
// frame pixel as scale x scale pixels, within to's clipping rectangle.
typedef void (*overlay_painter)(BITMAP *to, int x, int y, int scale);

// Shows a part over area, or shows it anew (moved, or what it paints has
// changed): its old and its new area are composed again.
void overlay_show(int part, struct frame_rect area, overlay_painter paint);

// Takes a part away: its area shows DBUF again.
void overlay_hide(int part);

// Whether a part lies over any pixel of the frame's rectangle r.
int overlay_meets(struct frame_rect r);

// Paints, over to, every part that meets r, clipped to r; frame pixel (0, 0)
// lies at (x0, y0) of to, each frame pixel scale x scale.
void overlay_paint(BITMAP *to, int x0, int y0, int scale, struct frame_rect r);

// Paints picture, made of frame pixels, with its top-left at (x, y) of to,
// each pixel scale x scale: what a part made as a picture paints.
void overlay_paint_picture(BITMAP *picture, BITMAP *to, int x, int y, int scale);

// Whether a part has been shown, changed or hidden since the last
// overlay_take_changes.
int overlay_changed(void);

// The areas to compose again since the last call, at most OVERLAY_PARTS * 2,
// into out; returns their count.
int overlay_take_changes(struct frame_rect *out);

#endif
