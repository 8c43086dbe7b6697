// The screen. Scaling is Allegro's stretch_blit, which at a whole ratio
// repeats every pixel exactly; at 4x a whole frame costs it and the X server
// some 10 ms, so a scaled frame copies only the band of rows that changed,
// and of those only the columns that changed. At 1x the whole frame is one
// cheap copy, as it always was.
#include "video.h"

#include <allegro.h>
#include <string.h>

#include "display.h"
#include "options.h"
#include "sys_display.h"
#include "sys_report.h"

#define FRAME_W 640
#define FRAME_H 480

int SCALE = 1;
static int windowed;

static BITMAP *shown; // the frame show_frame copied last; NULL before the first
static int shown_valid;

int fitting_scale(int w, int h, int in_window)
{
    int room = in_window ? h - h / 10 : h;
    int n = SCALE_MAX;
    while (n > 1 && (FRAME_W * n > w || FRAME_H * n > room))
        n--;
    return n;
}

static int scale_for(int in_window)
{
    int w, h;
    if (SCALE_ARG)
        return SCALE_ARG;
    if (get_desktop_resolution(&w, &h) != 0)
        return 1;
    return fitting_scale(w, h, in_window);
}

static int card_for(int in_window)
{
    return in_window ? GFX_AUTODETECT_WINDOWED : GFX_AUTODETECT_FULLSCREEN;
}

static int try_mode(int card, int scale)
{
    if (set_gfx_mode(card, FRAME_W * scale, FRAME_H * scale, 0, 0) != 0)
        return 0;
    SCALE = scale;
    windowed = is_windowed_mode();
    forget_shown_frame();
    return 1;
}

static int configured_window(void)
{
    return get_config_id("graphics", "gfx_card", GFX_AUTODETECT) == GFX_XWINDOWS;
}

int start_video(void)
{
    int in_window = MODE_ARG == MODE_WINDOW || (MODE_ARG == MODE_AS_CONFIGURED && configured_window());
    int card = MODE_ARG == MODE_AS_CONFIGURED ? GFX_AUTODETECT : card_for(in_window);
    int scale = scale_for(in_window);
    if (!try_mode(card, scale))
        return scale > 1 && !SCALE_ARG && try_mode(card, 1);
    // Allegro chose the other kind of mode than the settings let us guess:
    // the scale that fits it.
    if (windowed != in_window && scale_for(windowed) != scale)
        return try_mode(card_for(windowed), scale_for(windowed)) || try_mode(card, scale);
    return 1;
}

int toggle_fullscreen(void)
{
    int was_window = windowed, was_scale = SCALE;
    if (try_mode(card_for(!was_window), scale_for(!was_window)))
        return 1;
    sys_warn("cannot switch to %s: %s", was_window ? "full screen" : "a window", allegro_error);
    return try_mode(card_for(was_window), was_scale);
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
    if (SCALE == 1)
        blit(DBUF, screen, x, y, x, y, w, h);
    else
        stretch_blit(DBUF, screen, x, y, w, h, x * SCALE, y * SCALE, w * SCALE, h * SCALE);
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
        copy_to_screen(x1, row, x2 - x1 + 1, last - row + 1);
        row = last;
    }
}

void forget_shown_frame(void)
{
    shown_valid = 0;
}

// The frame is flushed to the server before this side keeps its copy of it:
// the copy is no part of what the user waits for.
void show_frame(void)
{
    if (same_as_shown())
        return;
    if (SCALE > 1 && shown && shown_valid && bitmap_color_depth(DBUF) == 16)
        copy_changed_bands();
    else
        copy_to_screen(0, 0, DBUF->w, DBUF->h);
    sys_flush_screen();
    keep_shown(0, 0, DBUF->w, DBUF->h);
    shown_valid = shown != NULL;
}
