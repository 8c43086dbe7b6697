// A bench level's picture as quorlmap draws it, as 8-bit RGB rows ready for
// libpng: what the PNG floors and the settings measure encode.
#ifndef QUORLED_BENCH_PICTURE_H
#define QUORLED_BENCH_PICTURE_H

#include <allegro.h>

#include <vector>

#include "bench_levels.h"
#include "display.h"
#include "level_picture.h"

// Needs ready_picture(0) first; *w and *h get the picture's size.
static inline std::vector<unsigned char> bench_picture_rgb(enum bench_level kind, int scale,
                                                           int *w, int *h)
{
    fill_bench_level(kind);
    draw_picture(0);
    BITMAP *b = picture_bitmap(0, scale);
    std::vector<unsigned char> rgb;
    for (int r = 0; r < b->h; r++)
        for (int c = 0; c < b->w; c++) {
            int p = getpixel(b, c, r);
            rgb.push_back((unsigned char)getr16(p));
            rgb.push_back((unsigned char)getg16(p));
            rgb.push_back((unsigned char)getb16(p));
        }
    *w = b->w;
    *h = b->h;
    destroy_bitmap(b);
    return rgb;
}

#endif
