// 24-bit BMP writer. save_bmp writes pixel by pixel through a packfile, in
// place (through links, into FIFOs) and retries failed writes; this builds
// the whole file in memory and hands it to sys_replace_file once.
#include "bmp.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "sys_file.h"

#define BMP_HEADER_BYTES 54
#define BMP_DPI_72 0xB12 // pixels per metre, as the library writes it

static unsigned char *file_buf;
static long file_buf_size;

static long row_bytes(int w)
{
    return ((long)w * 3 + 3) & ~3L;
}

long bmp24_file_size(int w, int h)
{
    return BMP_HEADER_BYTES + row_bytes(w) * h;
}

static unsigned char *put16(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    return p + 2;
}

static unsigned char *put32(unsigned char *p, unsigned long v)
{
    p = put16(p, (unsigned)(v & 0xFFFF));
    return put16(p, (unsigned)(v >> 16));
}

static void put_header(unsigned char *p, int w, int h)
{
    long image = row_bytes(w) * h;
    p = put16(p, 0x4D42); // "BM"
    p = put32(p, (unsigned long)(BMP_HEADER_BYTES + image));
    p = put32(p, 0);
    p = put32(p, BMP_HEADER_BYTES); // pixel data offset
    p = put32(p, 40);               // info header size
    p = put32(p, (unsigned long)w);
    p = put32(p, (unsigned long)h);
    p = put16(p, 1);  // planes
    p = put16(p, 24); // bits per pixel
    p = put32(p, 0);  // no compression
    p = put32(p, (unsigned long)image);
    p = put32(p, BMP_DPI_72);
    p = put32(p, BMP_DPI_72);
    p = put32(p, 0); // colours used
    put32(p, 0);     // colours important
}

// The 5-6-5 fast path: every 16-bit value's three bytes, made once with the
// library's own getr16 and kin (again should the pixel format change), then
// one lookup and one 4-byte store a pixel, its fourth byte overwritten by the
// next pixel.
static unsigned int bgr_of_565[65536];
static int bgr_table_format = -1;

static void make_bgr_table(void)
{
    int format = _rgb_r_shift_16 | _rgb_g_shift_16 << 5 | _rgb_b_shift_16 << 10;
    if (format == bgr_table_format)
        return;
    for (int c = 0; c < 65536; c++)
        bgr_of_565[c] = (unsigned)getb16(c) | (unsigned)getg16(c) << 8 | (unsigned)getr16(c) << 16;
    bgr_table_format = format;
}

static void put_row16(unsigned char *p, BITMAP *bmp, int row)
{
    const unsigned short *src = (const unsigned short *)bmp->line[row];
    int last = bmp->w - 1;
    for (int i = 0; i < last; i++, p += 3)
        memcpy(p, &bgr_of_565[src[i]], 4);
    unsigned v = bgr_of_565[src[last]]; // its fourth byte would pass the row
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
}

static void put_row_any(unsigned char *p, BITMAP *bmp, int row, int depth)
{
    for (int i = 0; i < bmp->w; i++) {
        int c = getpixel(bmp, i, row);
        *p++ = (unsigned char)getb_depth(depth, c);
        *p++ = (unsigned char)getg_depth(depth, c);
        *p++ = (unsigned char)getr_depth(depth, c);
    }
}

static int grow_buffer(long size)
{
    if (size <= file_buf_size)
        return 1;
    unsigned char *p = (unsigned char *)realloc(file_buf, (size_t)size);
    if (!p)
        return 0;
    file_buf = p;
    file_buf_size = size;
    return 1;
}

const unsigned char *bmp24_bytes(BITMAP *bmp, long *size, int *err)
{
    int depth = bitmap_color_depth(bmp);
    *err = depth == 8 ? EINVAL : 0; // would need the palette; no caller draws in 8 bits
    *size = bmp24_file_size(bmp->w, bmp->h);
    if (!*err && !grow_buffer(*size))
        *err = ENOMEM;
    if (*err)
        return NULL;
    put_header(file_buf, bmp->w, bmp->h);
    long stride = row_bytes(bmp->w);
    int fast = depth == 16 && is_memory_bitmap(bmp) && bmp->w > 0;
    if (fast)
        make_bgr_table();
    for (int row = 0; row < bmp->h; row++) {
        unsigned char *p = file_buf + BMP_HEADER_BYTES + stride * (bmp->h - 1 - row);
        if (fast)
            put_row16(p, bmp, row);
        else
            put_row_any(p, bmp, row, depth);
        memset(p + (long)bmp->w * 3, 0, (size_t)(stride - (long)bmp->w * 3));
    }
    return file_buf;
}

int write_bmp24(const char *path, BITMAP *bmp)
{
    return write_bmp24_with(path, bmp, 0);
}

int write_bmp24_with(const char *path, BITMAP *bmp, int flags)
{
    long size;
    int err;
    const unsigned char *bytes = bmp24_bytes(bmp, &size, &err);
    return bytes ? sys_replace_file(path, bytes, (size_t)size, flags) : err;
}
