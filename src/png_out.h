// PNG files through libpng, for quorlmap's pictures and the tools' tile strips.
#ifndef QUORLED_PNG_OUT_H
#define QUORLED_PNG_OUT_H

#include <allegro.h>
#include <stdio.h>

// Writes bmp as an 8-bit RGB PNG, each pixel's colour as getr/getg/getb of
// its colour depth give it (as save_bmp takes them). The file is made in
// memory and replaced in one piece as write_bmp24 replaces its file.
// Returns 0, or an error value for sys_file_error (the old file kept).
int save_png_rgb(const char *path, BITMAP *bmp);

// As save_png_rgb, replacing the file with sys_replace_file's flags.
int save_png_rgb_with(const char *path, BITMAP *bmp, int flags);

// Writes bmp as save_png_rgb encodes it to out. Returns 0 when libpng or
// memory failed (a write error shows in ferror(out)).
int put_png_rgb(FILE *out, BITMAP *bmp);

#endif
