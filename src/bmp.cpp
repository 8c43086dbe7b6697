// 24-bit BMP writer. save_bmp writes pixel by pixel through a packfile, in
// place (through links, into FIFOs) and retries failed writes; this builds
// the whole file in memory and hands it to sys_replace_file once.
//
// U held writes the same frame again and again: a frame's 16-bit rows are
// kept beside the file they were made into, and a row found unchanged keeps
// its bytes from the last file. Only frame-sized bitmaps are kept; larger
// ones are quorlmap's, written once.
#include "bmp.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "rgb565.h"
#include "sys_file.h"

#define BMP_HEADER_BYTES 54
#define BMP_DPI_72 0xB12 // pixels per metre, as the library writes it

#define KEPT_MAX_PIXELS (640 * 480)

static unsigned char *file_buf;
static long file_buf_size;

// The 16-bit rows of the bitmap that file_buf was made from; kept_w is 0
// while file_buf holds anything else.
static unsigned short *kept_rows;
static int kept_w, kept_h, kept_format;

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

// The 5-6-5 fast path: one lookup for each pixel.
static void put_row16(unsigned char *p, const unsigned short *src, int w)
{
    for (int i = 0; i < w; i++, p += 3) {
        unsigned v = rgb565(src[i]);
        p[0] = (unsigned char)(v >> 16);
        p[1] = (unsigned char)(v >> 8);
        p[2] = (unsigned char)v;
    }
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

// Whether the rows of a w x h bitmap can be kept, with room made for them.
static int keep_rows(int w, int h)
{
    if ((long)w * h > KEPT_MAX_PIXELS)
        return 0;
    if (!kept_rows)
        kept_rows = (unsigned short *)malloc(KEPT_MAX_PIXELS * sizeof *kept_rows);
    return kept_rows != NULL;
}

// The pixel rows of a 16-bit memory bitmap through the table; each row that
// equals the one kept for it is left as the last file had it.
static void put_rows16(BITMAP *bmp, long stride)
{
    int format = rgb565_ready();
    int w = bmp->w, h = bmp->h;
    int reuse = kept_w == w && kept_h == h && kept_format == format;
    int keep = keep_rows(w, h);
    kept_w = 0;
    for (int row = 0; row < h; row++) {
        const unsigned short *src = (const unsigned short *)bmp->line[row];
        unsigned short *kept = keep ? kept_rows + (long)w * row : NULL;
        if (reuse && memcmp(src, kept, (size_t)w * 2) == 0)
            continue;
        unsigned char *p = file_buf + BMP_HEADER_BYTES + stride * (h - 1 - row);
        put_row16(p, src, w);
        memset(p + (long)w * 3, 0, (size_t)(stride - (long)w * 3));
        if (keep)
            memcpy(kept, src, (size_t)w * 2);
    }
    if (keep) {
        kept_w = w;
        kept_h = h;
        kept_format = format;
    }
}

static void put_rows_any(BITMAP *bmp, long stride, int depth)
{
    kept_w = 0; // file_buf no longer holds the kept rows' bytes
    for (int row = 0; row < bmp->h; row++) {
        unsigned char *p = file_buf + BMP_HEADER_BYTES + stride * (bmp->h - 1 - row);
        put_row_any(p, bmp, row, depth);
        memset(p + (long)bmp->w * 3, 0, (size_t)(stride - (long)bmp->w * 3));
    }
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
    if (depth == 16 && is_memory_bitmap(bmp) && bmp->w > 0)
        put_rows16(bmp, stride);
    else
        put_rows_any(bmp, stride, depth);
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
