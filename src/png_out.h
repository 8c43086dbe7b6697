// PNG files through libpng, for quorlmap's pictures and the tools' tile strips.
#ifndef QUORLED_PNG_OUT_H
#define QUORLED_PNG_OUT_H

#include <allegro.h>
#include <png.h>
#include <stddef.h>
#include <stdio.h>

// The filters a picture is started with; each row after the first then gets
// the one png_row_filter names, at zlib's default level.
#define PNG_ROW_FILTERS (PNG_FILTER_NONE | PNG_FILTER_UP)

// PNG_FILTER_UP for a row of bytes equal to the row above it (NULL: none),
// else PNG_FILTER_NONE.
int png_row_filter(const unsigned char *row, const unsigned char *above, size_t bytes);

// Writes bmp as an 8-bit RGB PNG, each pixel's colour as getr/getg/getb of
// its colour depth give it (as save_bmp takes them). The file is made in
// memory and replaced in one piece as write_bmp24 replaces its file.
// Returns 0, or an error value for sys_file_error (the old file kept).
int write_png_rgb(const char *path, BITMAP *bmp);

// As write_png_rgb, replacing the file with sys_replace_file's flags.
int write_png_rgb_with(const char *path, BITMAP *bmp, int flags);

// Writes bmp as write_png_rgb encodes it to out. Returns 0 when libpng or
// memory failed (a write error shows in ferror(out)).
int put_png_rgb(FILE *out, BITMAP *bmp);

// A PNG written a band of rows at a time, so that a picture larger than
// memory needs no bitmap of its own: 8-bit RGB, filtered as put_png_rgb
// filters.
struct png_stream;

// Starts a picture of w x h pixels on out; NULL when libpng or memory failed.
struct png_stream *png_begin(FILE *out, int w, int h);

// Rows first to first + count - 1 of bmp (w pixels wide) as the picture's
// next rows; 0 once libpng failed (then only png_end is left to call).
int png_put_rows(struct png_stream *s, BITMAP *bmp, int first, int count);

// Ends the picture (all h rows put) and frees s; 0 when libpng failed at
// any step (a write error shows in ferror(out)).
int png_end(struct png_stream *s);

#endif
