// PNG writing through libpng into memory; the file is then replaced in one
// piece, so a failure never leaves half a picture.
//
// Filters and level were chosen by measuring levels (empty, full, random, a
// drawn room layout) at scales 1, 2 and 8 (scripts/bench --png-settings).
// The tiles repeat every 10 pixels, and deflate finds those repeats in the
// raw bytes, where every filter's differences lose them; an enlarged picture
// repeats whole rows, which the up filter turns into zeros. So a row equal to
// the one above goes through up, every other row unfiltered: 2 to 2.5 times
// as fast as libpng's adaptive choice, and smaller at scales 1 and 2 (by up
// to a quarter), at scale 8 within 6 % of it. zlib's default level stays:
// level 3 made files 1.3 to 4 times as big, level 9 took 1.2 to 5 times as
// long for 3 to 18 % less.
#include "png_out.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rgb565.h"
#include "sys_file.h"

// The 5-6-5 fast path, straight from the line through the colour table.
static void fill_row16(BITMAP *bmp, int row, png_bytep out)
{
    const unsigned short *src = (const unsigned short *)bmp->line[row];
    for (int col = 0, w = bmp->w; col < w; col++, out += 3) {
        unsigned rgb = rgb565(src[col]);
        out[0] = (png_byte)rgb;
        out[1] = (png_byte)(rgb >> 8);
        out[2] = (png_byte)(rgb >> 16);
    }
}

static int fast_rows(BITMAP *bmp)
{
    return bitmap_color_depth(bmp) == 16 && is_memory_bitmap(bmp);
}

static void fill_row(BITMAP *bmp, int row, png_bytep out)
{
    if (fast_rows(bmp)) {
        fill_row16(bmp, row, out);
        return;
    }
    int depth = bitmap_color_depth(bmp);
    for (int col = 0; col < bmp->w; col++) {
        int c = getpixel(bmp, col, row);
        *out++ = (png_byte)getr_depth(depth, c);
        *out++ = (png_byte)getg_depth(depth, c);
        *out++ = (png_byte)getb_depth(depth, c);
    }
}

// Whether a row's pixels equal the row above's, so its bytes would too (an
// enlarged picture repeats each row).
static int same_as_above(BITMAP *bmp, int row)
{
    return row > 0 && fast_rows(bmp) &&
           memcmp(bmp->line[row], bmp->line[row - 1], (size_t)bmp->w * 2) == 0;
}

int png_row_filter(const unsigned char *row, const unsigned char *above, size_t bytes)
{
    return above && memcmp(row, above, bytes) == 0 ? PNG_FILTER_UP : PNG_FILTER_NONE;
}

// libpng reports its errors by longjmp, so nothing here may need a
// destructor; the caller frees the rows and the memory on both paths.
static int encode(FILE *out, BITMAP *bmp, png_bytep rows[2])
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    if (!png)
        return 0;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, bmp->w, bmp->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ROW_FILTERS);
    png_write_info(png, info);
    if (fast_rows(bmp))
        rgb565_ready();
    size_t bytes = (size_t)bmp->w * 3;
    int filled = 0; // which of the two rows holds the last one filled
    for (int r = 0; r < bmp->h; r++) {
        if (same_as_above(bmp, r)) {
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
            png_write_row(png, rows[filled]);
            continue;
        }
        png_bytep above = r > 0 ? rows[filled] : NULL;
        filled ^= 1;
        fill_row(bmp, r, rows[filled]);
        // The first row goes with both filters allowed: libpng keeps the row
        // above for up only when up is allowed from the start.
        if (r > 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE, png_row_filter(rows[filled], above, bytes));
        png_write_row(png, rows[filled]);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

int put_png_rgb(FILE *out, BITMAP *bmp)
{
    png_bytep rows[2] = {(png_bytep)malloc((size_t)bmp->w * 3), (png_bytep)malloc((size_t)bmp->w * 3)};
    int ok = rows[0] && rows[1] && encode(out, bmp, rows);
    free(rows[0]);
    free(rows[1]);
    return ok;
}

int write_png_rgb(const char *path, BITMAP *bmp)
{
    return write_png_rgb_with(path, bmp, 0);
}

int write_png_rgb_with(const char *path, BITMAP *bmp, int flags)
{
    char *data = NULL;
    size_t size = 0;
    FILE *f = open_memstream(&data, &size);
    int ok = f && put_png_rgb(f, bmp);
    if (f && fclose(f) != 0)
        ok = 0;
    int err = ok ? sys_replace_file(path, data, size, flags) : ENOMEM;
    free(data);
    return err;
}
