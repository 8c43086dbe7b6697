// PNG writing through libpng into memory, default compression; the file is
// then replaced in one piece, so a failure never leaves half a picture.
#include "png_out.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include "sys_file.h"

// The 5-6-5 fast path, as the BMP writer's: the library's own scale tables,
// as getr16 and its kin use them, straight from the line.
static void fill_row16(BITMAP *bmp, int row, png_bytep out)
{
    const unsigned short *src = (const unsigned short *)bmp->line[row];
    for (int col = 0; col < bmp->w; col++) {
        unsigned c = src[col];
        *out++ = (png_byte)_rgb_scale_5[(c >> _rgb_r_shift_16) & 0x1F];
        *out++ = (png_byte)_rgb_scale_6[(c >> _rgb_g_shift_16) & 0x3F];
        *out++ = (png_byte)_rgb_scale_5[(c >> _rgb_b_shift_16) & 0x1F];
    }
}

static void fill_row(BITMAP *bmp, int row, png_bytep out)
{
    int depth = bitmap_color_depth(bmp);
    if (depth == 16 && is_memory_bitmap(bmp)) {
        fill_row16(bmp, row, out);
        return;
    }
    for (int col = 0; col < bmp->w; col++) {
        int c = getpixel(bmp, col, row);
        *out++ = (png_byte)getr_depth(depth, c);
        *out++ = (png_byte)getg_depth(depth, c);
        *out++ = (png_byte)getb_depth(depth, c);
    }
}

// libpng reports its errors by longjmp, so nothing here may need a
// destructor; the caller frees the row and the memory on both paths.
static int encode(FILE *out, BITMAP *bmp, png_bytep row)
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
    png_write_info(png, info);
    for (int r = 0; r < bmp->h; r++) {
        fill_row(bmp, r, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

int put_png_rgb(FILE *out, BITMAP *bmp)
{
    png_bytep row = (png_bytep)malloc((size_t)bmp->w * 3);
    int ok = row && encode(out, bmp, row);
    free(row);
    return ok;
}

int save_png_rgb(const char *path, BITMAP *bmp)
{
    return save_png_rgb_with(path, bmp, 0);
}

int save_png_rgb_with(const char *path, BITMAP *bmp, int flags)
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
