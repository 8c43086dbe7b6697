// The sheet's arithmetic, in long long so that no count or scale a user
// gives can overflow it before the bounds are judged.
#include "sheet_layout.h"

#include <stdio.h>

int sheet_columns_for(int count)
{
    // Starting at 1 gives one column even for a count of 0, so the result can be divided by; 10
    // pictures give 4, as 3 x 3 falls short.
    int n = 1;
    while ((long long)n * n < count)
        n++;
    return n;
}

int lay_out_sheet(int count, int columns, int scale, struct sheet_layout *l, char *why, size_t size)
{
    if (count > SHEET_MAX_LEVELS) {
        snprintf(why, size, "%d levels; a sheet holds at most %d", count, SHEET_MAX_LEVELS);
        return 0;
    }
    int used = columns < count ? columns : count;
    int rows = (count + columns - 1) / columns;
    // The last column has no gap to its right, but each row keeps the one below for its names: 10
    // pictures in 4 columns at scale 1 take 2584 x 1224.
    long long w = ((long long)used * (SHEET_PICTURE_W + SHEET_GAP) - SHEET_GAP) * scale;
    long long h = (long long)rows * (SHEET_PICTURE_H + SHEET_GAP) * scale;
    if (w > SHEET_MAX_SIDE || h > SHEET_MAX_SIDE) {
        snprintf(why, size, "the sheet would be %lld x %lld pixels, more than %d a side "
                 "(fewer --columns, a smaller --scale or fewer levels)", w, h, SHEET_MAX_SIDE);
        return 0;
    }
    l->count = count;
    l->columns = columns;
    l->rows = rows;
    l->scale = scale;
    // Both sides are within SHEET_MAX_SIDE by now, so the casts lose nothing.
    l->width = (int)w;
    l->height = (int)h;
    l->band = (SHEET_PICTURE_H + SHEET_GAP) * scale;
    return 1;
}

// With 4 columns at scale 1, picture 5 is at x 648 in row 1.
void sheet_picture_at(const struct sheet_layout *l, int i, int *x, int *row)
{
    *x = i % l->columns * (SHEET_PICTURE_W + SHEET_GAP) * l->scale;
    *row = i / l->columns;
}
