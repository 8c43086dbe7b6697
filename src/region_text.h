// A region as text, the form of quorlmap text: one line a row of the block
// characters (block_text.h), each ended by a line feed. So a region pastes
// into a text editor, a chat or a .txt level, and text typed anywhere pastes
// into the grid.
#ifndef QUORLED_REGION_TEXT_H
#define QUORLED_REGION_TEXT_H

#include "block_text.h"
#include "level.h"
#include "region.h"

// Room for the longest text region_text writes, with its terminating NUL.
#define REGION_TEXT_SIZE (LEVEL_ROWS * (LEVEL_COLS * BLOCK_TEXT_MAX + 1) + 1)

// Writes the region's rows into out (REGION_TEXT_SIZE bytes), NUL ended; a
// cell outside 0..6 as TEXT_NO_BLOCK. Returns the text's length.
int region_text(const struct region *r, char *out);

// What read_region_text cut off: blocks past column 64 or line 40.
#define REGION_CUT_COLUMNS 1
#define REGION_CUT_ROWS 2

// How read_region_text took a text.
struct region_reading {
    int cut;           // REGION_CUT_* of the blocks left out, else 0
    long line, column; // of a refused text's fault, from 1, in characters
    char why[96];      // a refusal for a message: "not a level region: ..."
};

// Reads text as quorlmap reads .txt: the block characters, the digits 0..6,
// '.' or a space for an empty cell, CR LF or LF, a byte order mark. The
// region is as wide as the longest line (a short line's missing cells are
// empty: editors strip trailing spaces); a final line feed adds no row. At
// most 64 x 40 cells are taken; empty cells past them go silently, blocks
// are told in how->cut. Returns 1 with the region in *to; 0 with how->why
// for text holding any other character (named, with its line and column),
// bytes that are no UTF-8, or no cell at all, leaving *to as it was.
int read_region_text(const char *text, long size, struct region *to,
                     struct region_reading *how);

#endif
