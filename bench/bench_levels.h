// Levels the benchmarks draw and write: an empty grid, a full one of all six
// block types, random cells, and rooms such as a designer draws (walls with
// doors, platforms, a few sprites).
#ifndef QUORLED_BENCH_LEVELS_H
#define QUORLED_BENCH_LEVELS_H

#include "level.h"

enum bench_level { LEVEL_EMPTY, LEVEL_FULL, LEVEL_RANDOM, LEVEL_ROOMS, BENCH_LEVELS };

static const char *const BENCH_LEVEL_NAME[BENCH_LEVELS] = {"empty", "full", "random", "rooms"};

static inline int room_cell(int r, int c)
{
    int wall = r == 0 || r == LEVEL_ROWS - 1 || c == 0 || c == LEVEL_COLS - 1 || c % 16 == 0 ||
               r % 10 == 0;
    int door = (c % 16 == 0 && r % 10 == 5) || (r % 10 == 0 && c % 16 == 8);
    if (wall && !door)
        return 1;
    if (r % 10 == 7 && c % 16 > 3 && c % 16 < 10)
        return 2 + (c / 16) % 3; // a platform, its type by room
    if ((r * 13 + c * 7) % 53 == 0)
        return 5 + (r + c) % 2;
    return 0;
}

// Fills LEVEL with the level of that kind; the random one is the same each time.
static inline void fill_bench_level(enum bench_level kind)
{
    unsigned seed = 12345;
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++) {
            int v = 0;
            seed = seed * 1103515245u + 12345u;
            if (kind == LEVEL_FULL)
                v = (r * 5 + c * 3) % 6 + 1;
            else if (kind == LEVEL_RANDOM)
                v = (int)((seed >> 16) % BLOCK_TYPES);
            else if (kind == LEVEL_ROOMS)
                v = room_cell(r, c);
            LEVEL[r][c] = (signed char)v;
        }
}

#endif
