// PNG writing through libpng: one row buffer, default compression.
#include "png_out.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void fill_row(BITMAP *bmp, int row, png_bytep out)
{
    int depth = bitmap_color_depth(bmp);
    for (int col = 0; col < bmp->w; col++) {
        int c = getpixel(bmp, col, row);
        *out++ = (png_byte)getr_depth(depth, c);
        *out++ = (png_byte)getg_depth(depth, c);
        *out++ = (png_byte)getb_depth(depth, c);
    }
}

// libpng reports its errors by longjmp, so nothing here may need a
// destructor; the row buffer is freed on both paths.
static int write_rows(FILE *f, BITMAP *bmp, png_bytep row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    if (!png)
        return 0;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_init_io(png, f);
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

int save_png_rgb(const char *path, BITMAP *bmp)
{
    png_bytep row = (png_bytep)malloc((size_t)bmp->w * 3);
    if (!row) {
        errno = ENOMEM;
        return 0;
    }
    FILE *f = fopen(path, "wb");
    int ok = f != NULL;
    if (ok) {
        errno = 0;
        ok = write_rows(f, bmp, row) && fflush(f) == 0 && !ferror(f);
        int err = errno ? errno : EIO;
        if (fclose(f) != 0)
            ok = 0;
        if (!ok) {
            unlink(path);
            errno = err;
        }
    }
    free(row);
    return ok;
}
