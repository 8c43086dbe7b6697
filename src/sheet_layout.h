// Where quorlmap sheet puts each level's picture: in rows of a number of
// columns, a gap between pictures that holds each level's name under its
// picture, everything scale times as big, within the sheet's bounds.
#ifndef QUORLED_SHEET_LAYOUT_H
#define QUORLED_SHEET_LAYOUT_H

#include <stddef.h>

#define SHEET_MAX_LEVELS 1000
#define SHEET_MAX_SIDE 16384 // pixels, either way
#define SHEET_PICTURE_W 640  // a level area at scale 1
#define SHEET_PICTURE_H 400
#define SHEET_GAP 8          // between pictures at scale 1: the font's height

struct sheet_layout {
    int count, columns, rows, scale;
    int width, height; // the whole sheet
    int band;          // the height of a row of pictures with its names
};

// The columns when none are asked for: the smallest n with n x n >= count.
int sheet_columns_for(int count);

// Lays count pictures (at least one) out in rows of columns (fewer when
// there are fewer pictures) at scale. 0 with the reason in why when the
// sheet would be past a bound: more than SHEET_MAX_LEVELS pictures, or a
// side longer than SHEET_MAX_SIDE.
int lay_out_sheet(int count, int columns, int scale, struct sheet_layout *l, char *why, size_t size);

// Picture i's left edge and its row. A picture's top is its row's band's,
// and its name lies in the gap below it, the bottom of the band.
void sheet_picture_at(const struct sheet_layout *l, int i, int *x, int *row);

#endif
