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

struct png_stream {
    png_structp png;
    png_infop info;
    png_bytep rows[2]; // the last row filled and the one before, for the up filter
    int filled;        // which of the two holds the last one
    int width, written; // rows written so far
    int failed;
};

// libpng reports its errors by longjmp to the setjmp of the function that
// called it, so each function that calls it sets its own, and nothing here
// may need a destructor.
static int start(struct png_stream *s, FILE *out, int w, int h)
{
    if (setjmp(png_jmpbuf(s->png)))
        return 0;
    png_init_io(s->png, out);
    png_set_IHDR(s->png, s->info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(s->png, PNG_FILTER_TYPE_BASE, PNG_ROW_FILTERS);
    png_write_info(s->png, s->info);
    return 1;
}

struct png_stream *png_begin(FILE *out, int w, int h)
{
    struct png_stream *s = (struct png_stream *)calloc(1, sizeof *s);
    if (!s)
        return NULL;
    s->width = w;
    s->rows[0] = (png_bytep)malloc((size_t)w * 3);
    s->rows[1] = (png_bytep)malloc((size_t)w * 3);
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    if (s->png)
        s->info = png_create_info_struct(s->png);
    if (!s->rows[0] || !s->rows[1] || !s->info || !start(s, out, w, h)) {
        s->failed = 1;
        png_end(s);
        return NULL;
    }
    rgb565_ready();
    return s;
}

// Row r of bmp as the picture's next row.
static void put_row(struct png_stream *s, BITMAP *bmp, int r, int first)
{
    if (r > first && same_as_above(bmp, r)) {
        png_set_filter(s->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_write_row(s->png, s->rows[s->filled]);
        return;
    }
    png_bytep above = s->written > 0 ? s->rows[s->filled] : NULL;
    s->filled ^= 1;
    fill_row(bmp, r, s->rows[s->filled]);
    // The first row goes with both filters allowed: libpng keeps the row
    // above for up only when up is allowed from the start.
    if (s->written > 0)
        png_set_filter(s->png, PNG_FILTER_TYPE_BASE,
                       png_row_filter(s->rows[s->filled], above, (size_t)s->width * 3));
    png_write_row(s->png, s->rows[s->filled]);
}

int png_put_rows(struct png_stream *s, BITMAP *bmp, int first, int count)
{
    if (s->failed || setjmp(png_jmpbuf(s->png))) {
        s->failed = 1;
        return 0;
    }
    for (int r = first; r < first + count; r++, s->written++)
        put_row(s, bmp, r, first);
    return 1;
}

static int finish(struct png_stream *s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return 0;
    png_write_end(s->png, s->info);
    return 1;
}

int png_end(struct png_stream *s)
{
    int ok = !s->failed && finish(s);
    if (s->png)
        png_destroy_write_struct(&s->png, &s->info);
    free(s->rows[0]);
    free(s->rows[1]);
    free(s);
    return ok;
}

int put_png_rgb(FILE *out, BITMAP *bmp)
{
    struct png_stream *s = png_begin(out, bmp->w, bmp->h);
    if (!s)
        return 0;
    int ok = png_put_rows(s, bmp, 0, bmp->h);
    return png_end(s) && ok;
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
