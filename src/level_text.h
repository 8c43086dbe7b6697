// The grid as UTF-8 text, one character for each cell (quorlmap text,
// .txt), and as CSV of cell values (.csv). Readers fill every cell; writers read LEVEL.
#ifndef QUORLED_LEVEL_TEXT_H
#define QUORLED_LEVEL_TEXT_H

#include <stdio.h>

#include "block_text.h"

// What the text form takes in a cell, as an unknown character's message
// names it.
#define TEXT_ALLOWED "a space, 0-6 or one of \xE2\x96\x88 \xE2\x96\x93 \xE2\x96\x92 \xE2\x96\x91 # @ \xC2\xB7"

// Where and why a reader refused its input; line and column (in characters,
// as editors count them, a byte order mark not among them) count from 1.
struct text_fault {
    long line, column;
    char why[96];
};

// 40 lines of 64 characters, each ending in "\n". Returns 0 on a write error.
int put_level_text(FILE *out);

// Reads text in the form put_level_text writes, the digits 0..6 also
// taken for the block types. Line ends may be CR LF, short lines and missing
// rows are empty cells (editors strip trailing spaces). Returns 0 with the
// first fault for bytes that are no UTF-8, an unknown character, a line of
// more than 64 cells or more than 40 lines.
int read_level_text(const char *data, long size, struct text_fault *fault);

// 40 rows of 64 comma-separated cell values: 0..6, or the value the HUD shows
// for a cell that holds no block type. Returns 0 on a write error.
int put_level_csv(FILE *out);

// Reads CSV of 40 rows of 64 values in -128..127; spaces around a value and a
// comma ending a row are allowed. Returns 0 with the first fault.
int read_level_csv(const char *data, long size, struct text_fault *fault);

#endif
