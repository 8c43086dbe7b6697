// The parts over the picture and the areas they leave to compose again. A
// part changes ten times a second at most (a selection that grows at the key
// latch's pace), and a frame's changes fit the list; a change that finds it
// full merges into its last entry rather than growing it.
#include "overlay.h"

#define MAX_CHANGES (OVERLAY_PARTS * 2)

static struct {
    int shown;
    struct frame_rect area;
    overlay_painter paint;
} parts[OVERLAY_PARTS];

static struct frame_rect changes[MAX_CHANGES];
static int changed;

static int meet(struct frame_rect a, struct frame_rect b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

static struct frame_rect bounds(struct frame_rect a, struct frame_rect b)
{
    int x1 = a.x < b.x ? a.x : b.x, y1 = a.y < b.y ? a.y : b.y;
    int x2 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
    int y2 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
    return {x1, y1, x2 - x1, y2 - y1};
}

static void note_change(struct frame_rect r)
{
    if (r.w <= 0 || r.h <= 0)
        return;
    if (changed == MAX_CHANGES)
        changes[changed - 1] = bounds(changes[changed - 1], r);
    else
        changes[changed++] = r;
}

void overlay_show(int part, struct frame_rect area, overlay_painter paint)
{
    if (parts[part].shown)
        note_change(parts[part].area);
    parts[part].shown = 1;
    parts[part].area = area;
    parts[part].paint = paint;
    note_change(area);
}

void overlay_hide(int part)
{
    if (!parts[part].shown)
        return;
    parts[part].shown = 0;
    note_change(parts[part].area);
}

int overlay_meets(struct frame_rect r)
{
    for (const auto &p : parts)
        if (p.shown && meet(p.area, r))
            return 1;
    return 0;
}

void overlay_paint(BITMAP *to, int x0, int y0, int scale, struct frame_rect r)
{
    int cl, ct, cr, cb;
    get_clip_rect(to, &cl, &ct, &cr, &cb);
    int clip_was = get_clip_state(to);
    set_clip_rect(to, x0 + r.x * scale, y0 + r.y * scale, x0 + (r.x + r.w) * scale - 1,
                  y0 + (r.y + r.h) * scale - 1);
    add_clip_rect(to, cl, ct, cr, cb);
    for (const auto &p : parts)
        if (p.shown && meet(p.area, r))
            p.paint(to, x0 + p.area.x * scale, y0 + p.area.y * scale, scale);
    set_clip_rect(to, cl, ct, cr, cb);
    set_clip_state(to, clip_was);
}

void overlay_paint_picture(BITMAP *picture, BITMAP *to, int x, int y, int scale)
{
    if (scale == 1)
        blit(picture, to, 0, 0, x, y, picture->w, picture->h);
    else
        stretch_blit(picture, to, 0, 0, picture->w, picture->h, x, y, picture->w * scale,
                     picture->h * scale);
}

int overlay_changed(void)
{
    return changed > 0;
}

int overlay_take_changes(struct frame_rect *out)
{
    int n = changed;
    for (int i = 0; i < n; i++)
        out[i] = changes[i];
    changed = 0;
    return n;
}
