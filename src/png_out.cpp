// PNG writing through libpng into memory, default compression; the file is
// then replaced in one piece, so a failure never leaves half a picture.
#include "png_out.h"

#include <errno.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>

#include "sys_file.h"

struct png_memory {
    unsigned char *data;
    size_t size, room;
    int failed;
};

static void put_bytes(png_structp png, png_bytep bytes, png_size_t n)
{
    struct png_memory *m = (struct png_memory *)png_get_io_ptr(png);
    if (m->failed)
        return;
    if (m->size + n > m->room) {
        size_t room = m->room ? m->room * 2 : 65536;
        while (room < m->size + n)
            room *= 2;
        unsigned char *more = (unsigned char *)realloc(m->data, room);
        if (!more) {
            m->failed = 1;
            return;
        }
        m->data = more;
        m->room = room;
    }
    memcpy(m->data + m->size, bytes, n);
    m->size += n;
}

static void flush_nothing(png_structp png)
{
    (void)png;
}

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
static int encode(struct png_memory *m, BITMAP *bmp, png_bytep row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    if (!png)
        return 0;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, m, put_bytes, flush_nothing);
    png_set_IHDR(png, info, bmp->w, bmp->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int r = 0; r < bmp->h; r++) {
        fill_row(bmp, r, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return !m->failed;
}

int save_png_rgb(const char *path, BITMAP *bmp)
{
    struct png_memory m = {NULL, 0, 0, 0};
    png_bytep row = (png_bytep)malloc((size_t)bmp->w * 3);
    int err = row && encode(&m, bmp, row) ? 0 : ENOMEM;
    if (!err)
        err = sys_replace_file(path, m.data, m.size, 0);
    free(row);
    free(m.data);
    return err;
}
