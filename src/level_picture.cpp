// Pictures of the grid for quorlmap: the editor's own drawing, then a file.
#include "level_picture.h"

#include <errno.h>
#include <string.h>
#include <strings.h>

#include "bmp.h"
#include "display.h"
#include "png_out.h"
#include "resources.h"
#include "sys_file.h"
#include "sys_path.h"
#include "sys_report.h"

#define LEVEL_AREA_H 400

static int have_sprites, have_hud;

int ready_picture(int flags)
{
    // The loads say why they fail.
    if (!have_sprites && !(have_sprites = load_sprite_sheet()))
        return 0;
    if ((flags & PICTURE_FRAME) && !have_hud && !(have_hud = load_hud_resources()))
        return 0;
    return 1;
}

void draw_picture(int flags)
{
    if (!DBUF) {
        DBUF = create_bitmap_ex(16, 640, 480);
        clear_bitmap(DBUF);
    }
    draw_background();
    draw_blocks();
    if (flags & (PICTURE_CURSOR | PICTURE_FRAME))
        draw_cursor();
    if (flags & PICTURE_FRAME)
        draw_HUD();
}

// Each pixel becomes a scale x scale square: exact, where stretch_blit's
// fixed-point steps need not be. Both are 16-bit memory bitmaps: a row is
// widened once, then copied for the rows below it.
static void enlarge(BITMAP *from, BITMAP *to, int h, int scale)
{
    size_t row_bytes = (size_t)to->w * 2;
    for (int r = 0; r < h; r++) {
        const unsigned short *src = (const unsigned short *)from->line[r];
        unsigned short *out = (unsigned short *)to->line[r * scale];
        for (int c = 0; c < from->w; c++)
            for (int j = 0; j < scale; j++)
                *out++ = src[c];
        for (int i = 1; i < scale; i++)
            memcpy(to->line[r * scale + i], to->line[r * scale], row_bytes);
    }
}

BITMAP *picture_bitmap(int flags, int scale)
{
    int h = (flags & PICTURE_FRAME) ? DBUF->h : LEVEL_AREA_H;
    if (scale == 1)
        return create_sub_bitmap(DBUF, 0, 0, DBUF->w, h);
    BITMAP *bmp = create_bitmap_ex(16, DBUF->w * scale, h * scale);
    if (bmp)
        enlarge(DBUF, bmp, h, scale);
    return bmp;
}

void outline_cell(BITMAP *bmp, int column, int row, int color)
{
    rect(bmp, column * 10, row * 10, column * 10 + 10, row * 10 + 10, color);
}

int is_picture_path(const char *path)
{
    return sys_path_ends_in(path, ".png") || sys_path_ends_in(path, ".bmp");
}

int save_picture(const char *path, BITMAP *bmp, int replace_flags)
{
    return sys_path_ends_in(path, ".png") ? save_png_rgb_with(path, bmp, replace_flags)
                                      : write_bmp24_with(path, bmp, replace_flags);
}

int write_picture(const char *path, BITMAP *bmp, int replace_flags)
{
    int err = bmp ? save_picture(path, bmp, replace_flags) : ENOMEM;
    if (err)
        sys_warn("cannot write %s: %s", path, sys_file_error_text(err));
    if (bmp)
        destroy_bitmap(bmp);
    return !err;
}

int write_drawn_picture(const char *path, int flags, int scale)
{
    return write_picture(path, picture_bitmap(flags, scale), SYS_FILE_FOLLOW);
}

int put_picture(FILE *out, const char *ending, BITMAP *bmp)
{
    int ok = 0;
    if (bmp && strcasecmp(ending, ".png") == 0) {
        ok = put_png_rgb(out, bmp);
    } else if (bmp) {
        long size;
        int err;
        const unsigned char *bytes = bmp24_bytes(bmp, &size, &err);
        ok = bytes && fwrite(bytes, 1, (size_t)size, out) == (size_t)size;
    }
    if (bmp)
        destroy_bitmap(bmp);
    return ok;
}

int put_level_picture(FILE *out, const char *ending, int flags, int scale)
{
    if (!ready_picture(flags))
        return 0;
    draw_picture(flags);
    return put_picture(out, ending, picture_bitmap(flags, scale));
}

int write_level_picture(const char *path, int flags, int scale)
{
    if (!ready_picture(flags))
        return 0;
    draw_picture(flags);
    return write_drawn_picture(path, flags, scale);
}
