// The level array as a value, and the lines of a map file of every block.
#ifndef QUORLED_TEST_GRID_H
#define QUORLED_TEST_GRID_H

#include <string.h>

#include <string>
#include <vector>

#include "level.h"

// All 41 x 67 bytes of LEVEL, the ones beyond the cells included.
struct Grid {
    signed char c[LEVEL_ROWS + 1][LEVEL_ROW_BYTES];
};

inline Grid current_grid()
{
    Grid g;
    memcpy(g.c, LEVEL, sizeof g.c);
    return g;
}

inline void set_level(const Grid &g)
{
    memcpy(LEVEL, g.c, sizeof LEVEL);
}

// The tests' own copy of the block characters, so that a wrong table in the
// code cannot agree with itself.
const char BLOCKS[] = " \xDB\xB2\xB1\xB0#@";

// Every block character in line r, shifted by the row.
inline std::string mixed_line(int r)
{
    std::string s;
    for (int c = 0; c < LEVEL_COLS; c++)
        s += BLOCKS[(r + c) % BLOCK_TYPES];
    return s;
}

// The 40 lines of mixed_line, without their ends.
inline std::vector<std::string> mixed_lines()
{
    std::vector<std::string> v;
    for (int r = 0; r < LEVEL_ROWS; r++)
        v.push_back(mixed_line(r));
    return v;
}

// The lines, each ended by eol.
inline std::string join(const std::vector<std::string> &lines, const char *eol = "\r\n")
{
    std::string s;
    for (const std::string &l : lines)
        s += l + eol;
    return s;
}

#endif
