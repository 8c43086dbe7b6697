// The screen. Scaling is Allegro's stretch_blit, which at a whole ratio
// repeats every pixel exactly; at 4x a whole frame costs it and the X server
// some 10 ms, so a scaled frame copies only the band of rows that changed,
// and of those only the columns that changed. At 1x the whole frame is one
// cheap copy, as it always was.
//
// The overlay's parts lie over the picture on the screen alone. Rows that
// meet a part are composed off screen, DBUF's pixels scaled and the parts
// painted over them, and reach the screen in one copy, so the X server never
// holds a band without its parts; every other row is copied straight, but
// for a narrow rectangle at a scale (see compose). A change of a part
// composes its area and nothing else.
#include "video.h"

#include <allegro.h>
#include <string.h>

#include "display.h"
#include "overlay.h"
#include "sys_display.h"
#include "sys_report.h"
#include "sys_window.h"

#define FRAME_W 640
#define FRAME_H 480

int SCALE = 1;
static int full_screen; // the frame fills the screen, in either way
static int managed;     // full screen as a window the window manager fills the screen with

static BITMAP *shown; // the frame show_frame copied last; NULL before the first
static int shown_valid;
static BITMAP *strip;  // where rows under the overlay are composed, STRIP_ROWS of the frame
static int origin_x, origin_y; // where the frame's top-left pixel lies on the screen

#define STRIP_ROWS 16 // at 8x, 5120 x 128 pixels

int fitting_scale(int w, int h, int in_window)
{
    int room = in_window ? h - h / 10 : h;
    int n = SCALE_MAX;
    while (n > 1 && (FRAME_W * n > w || FRAME_H * n > room))
        n--;
    return n;
}

void picture_origin(int *x, int *y)
{
    *x = origin_x;
    *y = origin_y;
}

// The scale asked for, or (0) the largest that fits.
static int scale_for(int asked, int in_window)
{
    int w, h;
    if (asked)
        return asked;
    if (get_desktop_resolution(&w, &h) != 0)
        return 1;
    return fitting_scale(w, h, in_window);
}

static int card_for(int in_window)
{
    return in_window ? GFX_AUTODETECT_WINDOWED : GFX_AUTODETECT_FULLSCREEN;
}

static void new_screen(int scale, int is_managed)
{
    SCALE = scale;
    full_screen = is_managed || !is_windowed_mode();
    managed = is_managed;
    origin_x = is_managed ? (SCREEN_W - FRAME_W * scale) / 2 : 0;
    origin_y = is_managed ? (SCREEN_H - FRAME_H * scale) / 2 : 0;
    forget_shown_frame();
}

// A window, or Allegro's own full screen: a window of the frame's size
// centred in one of the screen's that no window manager knows.
static int try_mode(int card, int scale)
{
    if (set_gfx_mode(card, FRAME_W * scale, FRAME_H * scale, 0, 0) != 0)
        return 0;
    new_screen(scale, 0);
    // A window once full screen through the manager may come back with
    // that state: the manager drops it only as it sees the window go.
    if (!full_screen)
        sys_ask_full_screen(0);
    return 1;
}

// Full screen through the window manager: a window as big as the screen,
// which the manager makes full screen and keeps in its list of windows (a
// task bar, Alt+Tab); the frame is drawn in its middle, on black. Allegro
// fixes a window's size in its hints, and a window of a fixed smaller size
// stays that size when made full screen (openbox) or is refused it.
static int try_managed(int scale)
{
    int w, h;
    if (get_desktop_resolution(&w, &h) != 0 ||
        set_gfx_mode(GFX_AUTODETECT_WINDOWED, w, h, 0, 0) != 0)
        return 0;
    new_screen(scale, 1);
    sys_ask_full_screen(1);
    return 1;
}

static int configured_window(void)
{
    return get_config_id("graphics", "gfx_card", GFX_AUTODETECT) == GFX_XWINDOWS;
}

// The window is not mapped yet: asked now, it is mapped full screen, with
// no window shown first. The scale does not change the mode's size, so a
// failure is not tried again smaller.
static int start_managed(int asked)
{
    sys_ask_full_screen(1);
    if (try_managed(scale_for(asked, 0)))
        return 1;
    sys_ask_full_screen(0);
    return 0;
}

int start_video(int asked, enum screen_mode mode)
{
    int in_window = mode == MODE_WINDOW || (mode == MODE_AS_CONFIGURED && configured_window());
    if (!in_window && sys_window_manager_full_screen() && start_managed(asked))
        return 1;
    int card = mode == MODE_AS_CONFIGURED ? GFX_AUTODETECT : card_for(in_window);
    int scale = scale_for(asked, in_window);
    if (!try_mode(card, scale))
        return scale > 1 && !asked && try_mode(card, 1);
    // Allegro chose the other kind of mode than the settings let us guess:
    // the scale that fits it.
    int windowed = !full_screen;
    int fits = scale_for(asked, windowed);
    if (windowed != in_window && fits != scale)
        return try_mode(card_for(windowed), fits) || try_mode(card, scale);
    return 1;
}

static int set_screen(int full, int scale, int through_manager)
{
    return full && through_manager ? try_managed(scale) : try_mode(card_for(!full), scale);
}

int toggle_fullscreen(int asked)
{
    int was_full = full_screen, was_managed = managed, was_scale = SCALE;
    int full = !was_full;
    if (set_screen(full, scale_for(asked, !full), full && sys_window_manager_full_screen()))
        return 1;
    sys_warn("cannot switch to %s: %s", full ? "full screen" : "a window", allegro_error);
    return set_screen(was_full, was_scale, was_managed);
}

// ---------------------------------------------------------------- copying

static int row_bytes(void)
{
    return DBUF->w * ((bitmap_color_depth(DBUF) + 7) / 8);
}

static int row_changed(int row)
{
    return memcmp(DBUF->line[row], shown->line[row], row_bytes()) != 0;
}

static int same_as_shown(void)
{
    if (!shown || !shown_valid)
        return 0;
    for (int row = 0; row < DBUF->h; row++)
        if (row_changed(row))
            return 0;
    return 1;
}

static void keep_shown(int x, int y, int w, int h)
{
    if (!shown)
        shown = create_bitmap_ex(bitmap_color_depth(DBUF), DBUF->w, DBUF->h); // none: every frame is copied
    if (shown)
        blit(DBUF, shown, x, y, x, y, w, h);
}

static void copy_to_screen(int x, int y, int w, int h)
{
    int sx = origin_x + x * SCALE, sy = origin_y + y * SCALE;
    if (SCALE == 1)
        blit(DBUF, screen, x, y, sx, sy, w, h);
    else
        stretch_blit(DBUF, screen, x, y, w, h, sx, sy, w * SCALE, h * SCALE);
}

static BITMAP *strip_bitmap(void)
{
    int w = DBUF->w * SCALE, h = STRIP_ROWS * SCALE, depth = bitmap_color_depth(screen);
    if (strip && (strip->w != w || strip->h != h || bitmap_color_depth(strip) != depth)) {
        destroy_bitmap(strip);
        strip = NULL;
    }
    if (!strip)
        strip = create_bitmap_ex(depth, w, h);
    return strip;
}

// Rows y..y+h-1 (at most STRIP_ROWS), columns x..x+w-1, with the parts
// over them, in one copy; without room for that, DBUF alone.
static void compose_strip(int x, int y, int w, int h)
{
    BITMAP *s = strip_bitmap();
    if (!s) {
        copy_to_screen(x, y, w, h);
        return;
    }
    int sw = w * SCALE, sh = h * SCALE;
    set_clip_rect(s, 0, 0, sw - 1, sh - 1);
    if (SCALE == 1)
        blit(DBUF, s, x, y, 0, 0, w, h);
    else
        stretch_blit(DBUF, s, x, y, w, h, 0, 0, sw, sh);
    overlay_paint(s, -x * SCALE, -y * SCALE, SCALE, {x, y, w, h});
    blit(s, screen, 0, 0, origin_x + x * SCALE, origin_y + y * SCALE, sw, sh);
}

static int row_under_overlay(int x, int y, int w)
{
    return overlay_meets({x, y, w, 1});
}

// Stretched straight onto the screen, a rectangle costs some 3 us a line
// beside its pixels (the X driver seems to update the window line by
// line); through a strip, a stretch into memory more but one update a
// strip. Measured at 4x: a column 2 pixels wide and 398 high (where an
// edge of the selection's outline was) took 5 ms straight, 0.4 ms through
// strips; the whole level area 12.6 ms straight, but through strips 8.7 ms
// plus the stretches, which overran the frame. So a narrow rectangle goes
// through the strips even where no part lies over it, a wide one straight.
#define NARROW 640 // screen pixels

// A rectangle of the frame onto the screen: each run of rows the overlay
// does not meet in one copy, the others strip by strip; scaled and narrow,
// all strip by strip.
static void compose(int x, int y, int w, int h)
{
    int narrow = SCALE > 1 && w * SCALE <= NARROW;
    for (int top = y; top < y + h;) {
        int under = row_under_overlay(x, top, w), end = top + 1;
        int stripped = under || narrow;
        while (end < y + h && end - top < (stripped ? STRIP_ROWS : h) &&
               row_under_overlay(x, end, w) == under)
            end++;
        if (stripped)
            compose_strip(x, top, w, end - top);
        else
            copy_to_screen(x, top, w, end - top);
        top = end;
    }
}

// The first and last pixel of rows first..last that differ from the shown
// frame, widened over the band (16-bit pixels).
static void changed_columns(int first, int last, int *x1, int *x2)
{
    *x1 = DBUF->w;
    *x2 = -1;
    for (int row = first; row <= last; row++) {
        const unsigned short *now = (const unsigned short *)DBUF->line[row];
        const unsigned short *was = (const unsigned short *)shown->line[row];
        int a = 0, b = DBUF->w - 1;
        while (a <= b && now[a] == was[a])
            a++;
        while (b >= a && now[b] == was[b])
            b--;
        if (a < *x1)
            *x1 = a;
        if (b > *x2)
            *x2 = b;
    }
}

// Each run of changed rows is copied as one band, its changed columns only.
static void copy_changed_bands(void)
{
    for (int row = 0; row < DBUF->h; row++) {
        if (!row_changed(row))
            continue;
        int last = row;
        while (last + 1 < DBUF->h && row_changed(last + 1))
            last++;
        int x1, x2;
        changed_columns(row, last, &x1, &x2);
        compose(x1, row, x2 - x1 + 1, last - row + 1);
        row = last;
    }
}

void forget_shown_frame(void)
{
    shown_valid = 0;
}

static void compose_changed_parts(void)
{
    struct frame_rect r[OVERLAY_PARTS * 2];
    int n = overlay_take_changes(r);
    for (int i = 0; i < n; i++) {
        int x1 = r[i].x < 0 ? 0 : r[i].x, y1 = r[i].y < 0 ? 0 : r[i].y;
        int x2 = r[i].x + r[i].w > DBUF->w ? DBUF->w : r[i].x + r[i].w;
        int y2 = r[i].y + r[i].h > DBUF->h ? DBUF->h : r[i].y + r[i].h;
        if (x1 < x2 && y1 < y2)
            compose(x1, y1, x2 - x1, y2 - y1);
    }
}

// The frame is flushed to the server before this side keeps its copy of it:
// the copy is no part of what the user waits for.
void show_frame(void)
{
    int banded = shown && shown_valid && bitmap_color_depth(DBUF) == 16;
    int same = same_as_shown();
    if (same && !overlay_changed())
        return;
    if (banded && (SCALE > 1 || same)) {
        copy_changed_bands();
        compose_changed_parts();
    } else {
        struct frame_rect covered[OVERLAY_PARTS * 2];
        overlay_take_changes(covered);
        compose(0, 0, DBUF->w, DBUF->h);
    }
    sys_flush_screen();
    keep_shown(0, 0, DBUF->w, DBUF->h);
    shown_valid = shown != NULL;
}
