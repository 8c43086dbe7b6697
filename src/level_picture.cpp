// Pictures of the grid for quorlmap: the editor's own drawing, then a file;
// the tiles of its Tiled maps drawn from the same sprite sheet.
#include "level_picture.h"

#include <errno.h>
#include <string.h>
#include <strings.h>

#include "bmp.h"
#include "display.h"
#include "level.h"
#include "png_out.h"
#include "resources.h"
#include "shown_name.h"
#include "sys_file.h"
#include "sys_path.h"
#include "sys_report.h"

#define LEVEL_AREA_H 400
#define TILE_PX PICTURE_TILE_PX
#define BLOCK_TILES (BLOCK_TYPES - 1) // type 0 is the empty cell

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
void enlarge_into(BITMAP *from, int h, BITMAP *to, int x, int y, int scale)
{
    size_t row_bytes = (size_t)from->w * scale * 2;
    for (int r = 0; r < h; r++) {
        const unsigned short *src = (const unsigned short *)from->line[r];
        unsigned short *first = (unsigned short *)to->line[y + r * scale] + x, *out = first;
        for (int c = 0; c < from->w; c++)
            for (int j = 0; j < scale; j++)
                *out++ = src[c];
        for (int i = 1; i < scale; i++)
            memcpy((unsigned short *)to->line[y + r * scale + i] + x, first, row_bytes);
    }
}

BITMAP *picture_bitmap(int flags, int scale)
{
    int h = (flags & PICTURE_FRAME) ? DBUF->h : LEVEL_AREA_H;
    if (scale == 1)
        return create_sub_bitmap(DBUF, 0, 0, DBUF->w, h);
    BITMAP *bmp = create_bitmap_ex(16, DBUF->w * scale, h * scale);
    if (bmp)
        enlarge_into(DBUF, h, bmp, 0, 0, scale);
    return bmp;
}

void outline_cell(BITMAP *bmp, int column, int row, int color)
{
    rect(bmp, column * 10, row * 10, column * 10 + 10, row * 10 + 10, color);
}

// 3 x 5 hex digits, three bits a line, as the Tiled extension draws them.
static const unsigned char HEX_FONT[16][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6},
    {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4}};

// A byte the level file can leave in a cell: the extension shows it in
// magenta, any other in grey.
static int byte_is_kept(int v)
{
    if (v == '\r' || v == '\n')
        return 1;
    if (v == 0x1A || v < BLOCK_TYPES)
        return 0;
    for (int t = 0; t < BLOCK_TYPES; t++)
        if (v == BLOCK_CHAR[t])
            return 0;
    return 1;
}

BITMAP *byte_tiles(void)
{
    BITMAP *b = create_bitmap_ex(24, 16 * TILE_PX, 16 * TILE_PX);
    if (!b)
        return NULL;
    for (int v = 0; v < 256; v++) {
        int ox = v % 16 * TILE_PX, oy = v / 16 * TILE_PX, kept = byte_is_kept(v);
        rectfill(b, ox, oy, ox + TILE_PX - 1, oy + TILE_PX - 1,
                 kept ? makecol24(120, 0, 96) : makecol24(72, 72, 72));
        int ink = kept ? makecol24(255, 224, 255) : makecol24(150, 150, 150);
        int digit[2] = {v >> 4, v & 15};
        for (int d = 0; d < 2; d++)
            for (int line = 0; line < 5; line++)
                for (int bit = 0; bit < 3; bit++)
                    if (HEX_FONT[digit[d]][line] & (4 >> bit))
                        putpixel(b, ox + 1 + d * 5 + bit, oy + 2 + line, ink);
    }
    return b;
}

BITMAP *block_strip(void)
{
    BITMAP *b = create_bitmap_ex(bitmap_color_depth(IMAGE[0]), BLOCK_TILES * TILE_PX, TILE_PX);
    if (!b)
        return NULL;
    for (int t = 1; t < BLOCK_TYPES; t++)
        blit(IMAGE[0], b, SPRITE_X[t], SPRITE_Y[t], (t - 1) * TILE_PX, 0, TILE_PX, TILE_PX);
    return b;
}

int is_picture_path(const char *path)
{
    return sys_path_ends_in(path, ".png") || sys_path_ends_in(path, ".bmp");
}

int write_picture(const char *path, BITMAP *bmp, int replace_flags)
{
    int err = ENOMEM;
    if (bmp && sys_path_ends_in(path, ".png"))
        err = write_png_rgb_with(path, bmp, replace_flags);
    else if (bmp)
        err = write_bmp24_with(path, bmp, replace_flags);
    if (err)
        sys_warn("cannot write %s: %s", shown_name(path), sys_file_error_text(err));
    if (bmp)
        destroy_bitmap(bmp);
    return !err;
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
    return write_picture(path, picture_bitmap(flags, scale), SYS_FILE_FOLLOW);
}
