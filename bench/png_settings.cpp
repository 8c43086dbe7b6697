// The measurement behind the PNG writer's filters and level (scripts/bench
// --png-settings): each bench level at scales 1, 2 and 8, encoded by libpng
// into memory with each candidate, its best time of a few and its bytes.
#include <allegro.h>
#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "bench_levels.h"
#include "bench_picture.h"
#include "level_picture.h"
#include "png_out.h"
#include "sys_path.h"

// Encodes pictures into memory and prints one table row per scale, level picture, filter choice
// and zlib level. main makes the picture before the timed runs, so only encode falls between the
// two clock readings. encode gives libpng a vector as its I/O pointer; append grows it, and its
// final size is the byte count printed.
#define ROW_RULE (-1) // the writer's: up for a row equal to the one above, else none

struct candidate {
    const char *name;
    // A libpng filter mask, or ROW_RULE, which is negative so that it equals no mask; encode swaps
    // it for real filters before libpng sees it.
    int filters;
};

static const candidate CANDIDATES[] = {
    {"libpng's adaptive choice", PNG_ALL_FILTERS},
    {"none", PNG_FILTER_NONE},
    {"up", PNG_FILTER_UP},
    {"adaptive none or up", PNG_FILTER_NONE | PNG_FILTER_UP},
    {"up for a repeated row, else none", ROW_RULE},
};

static const int LEVELS[] = {3, 6, 9};
static const int SCALES[] = {1, 2, 8};

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void append(png_structp png, png_bytep data, png_size_t n)
{
    std::vector<png_byte> *out = (std::vector<png_byte> *)png_get_io_ptr(png);
    out->insert(out->end(), data, data + n);
}

// Needed although empty: given NULL, libpng would take its default flush, which treats the I/O
// pointer as a FILE, and here it is a vector.
static void no_flush(png_structp png)
{
    (void)png;
}

static size_t encode(const std::vector<png_byte> &rgb, int w, int h, int filters, int level)
{
    std::vector<png_byte> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        fprintf(stderr, "png_settings: libpng failed\n");
        exit(1);
    }
    png_set_write_fn(png, &out, append, no_flush);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The filters set before the first row decide whether libpng keeps the row above, so ROW_RULE
    // starts from PNG_ROW_FILTERS and narrows the choice row by row below.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters == ROW_RULE ? PNG_ROW_FILTERS : filters);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    size_t stride = (size_t)w * 3;
    for (int r = 0; r < h; r++) {
        png_bytep row = (png_bytep)&rgb[r * stride];
        // Row 0 has nothing above it: row - stride would point before the picture, so it goes out
        // under the filters set earlier.
        if (filters == ROW_RULE && r > 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE, png_row_filter(row, row - stride, stride));
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

int main(void)
{
    const char *res = getenv("QUORLED_RES_DIR");
    if (!res || install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "png_settings: needs QUORLED_RES_DIR\n");
        return 2;
    }
    set_color_depth(16);
    sys_set_data_dir(res);
    if (!ready_picture(0))
        return 2;
    printf("%-7s %-5s %-34s %5s %10s %10s\n", "level", "scale", "filters", "zlib", "ms", "bytes");
    for (int scale : SCALES)
        for (int kind = 0; kind < BENCH_LEVELS; kind++) {
            int w, h;
            std::vector<png_byte> rgb = bench_picture_rgb((enum bench_level)kind, scale, &w, &h);
            for (const candidate &c : CANDIDATES)
                for (int level : LEVELS) {
                    double best = 1e30;
                    size_t bytes = 0;
                    // Other work on the machine can only add time, so the fastest run counts: of
                    // five at scale 1, of two at scales 2 and 8.
                    for (int i = 0; i < (scale == 1 ? 5 : 2); i++) {
                        double t0 = now_ms();
                        bytes = encode(rgb, w, h, c.filters, level);
                        double t = now_ms() - t0;
                        best = t < best ? t : best;
                    }
                    printf("%-7s %-5d %-34s %5d %10.2f %10zu\n", BENCH_LEVEL_NAME[kind], scale, c.name,
                           level, best, bytes);
                    fflush(stdout);
                }
        }
    return 0;
}
