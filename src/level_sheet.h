// quorlmap sheet: the level areas of many levels in one PNG, each drawn as
// render draws it, its file name under it in the editor's font.
#ifndef QUORLED_LEVEL_SHEET_H
#define QUORLED_LEVEL_SHEET_H

#include "sheet_layout.h"

// Reads each of the layout's count levels named in paths (as every command
// reads a LEVEL, "-" the standard input) to see that it reads, then writes
// the sheet to the PNG file out, a row of pictures at a time, replacing the
// file in one piece as render does. 0 after a message naming the file, and
// nothing written.
int write_level_sheet(const char *out, char *const *paths, const struct sheet_layout *l);

// Into out (size bytes) the label of the level at path: its file name, its
// control characters spelled out, in characters the font has (Latin-1, as
// UTF-8; '?' for any other), cut to the picture's width (ending in "...").
void sheet_label(const char *path, char *out, size_t size);

#endif
