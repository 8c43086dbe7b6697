// The level grid, its block table and cursor, and the level map file. The
// editor's L and S (do_move) and the quorlmap tool read and write levels only
// through load_level and save_level.
#ifndef QUORLED_LEVEL_H
#define QUORLED_LEVEL_H

#include "sys_path.h"

#define LEVEL_ROWS 40
#define LEVEL_COLS 64
#define LEVEL_ROW_BYTES 67 // a row also takes a line's line feed and terminator

#define BLOCK_TYPES 7 // 0 empty, 1..6 blocks

// LEVEL[row][column]; rows 0..39 and columns 0..63 are cells, the rest is
// room for the map file's line reading. Row 40 is never written.
extern signed char LEVEL[LEVEL_ROWS + 1][LEVEL_ROW_BYTES];

extern int XPOS; // cursor column, 0..63
extern int YPOS; // cursor row, 0..39
extern int x;    // column counter of every grid loop
extern int y;    // row counter of every grid loop

extern char tmpstr[255]; // scratch text: a map file line, a HUD readout

// Full path of the level map file; set by find_level_file.
extern char FILENAME[SYS_PATH_SIZE];

// Map file byte of each block type.
extern const unsigned char BLOCK_CHAR[BLOCK_TYPES];
// Top-left corner of each block type's 10 x 10 cell in the sprite sheet
// (type 0 has none).
extern const int SPRITE_X[BLOCK_TYPES];
extern const int SPRITE_Y[BLOCK_TYPES];

// Points FILENAME at level003.map in the data folder.
void find_level_file(void);

// Sets every cell to 0 (empty); columns 64..66 and row 40 are left alone.
void clear_level(void);

// Reads the level map file into the grid; a missing file changes nothing.
void load_level(void);

// Writes the grid to the level map file, replacing it only once the new
// content is safely on disk.
void save_level(void);

// errno of the last load_level that could not read its file, else 0; the
// editor ignores it, quorlmap exits on it.
extern int LOAD_ERROR;

// errno of the last save_level that failed (after its message), else 0.
extern int SAVE_ERROR;

// What load_level meets that the file save_level would write for the grid
// it reads does not hold. Lines and columns count the file's bytes from 1.
enum level_finding_kind {
    FINDING_NOT_BLOCK,    // byte stored in cell (row, cell): no block character
    FINDING_SHORT_LINE,   // count: the line's bytes before its end, under 64
    FINDING_LONG_LINE,    // count: the line's bytes, over 64; from column 65 unused
    FINDING_BARE_LF,      // a line feed without its carriage return
    FINDING_LONE_CR,      // a carriage return dropped without a line feed after it
    FINDING_NO_LINE_END,  // the data ends inside the line
    FINDING_MISSING_ROWS, // the data ends before row `row`; count rows stay as they were
    FINDING_DOS_EOF,      // 0x1A ends the data; count bytes follow it, never read
    FINDING_UNREAD_LINES, // count bytes after the 40th line, never read
};

struct level_finding {
    enum level_finding_kind kind;
    long line, column;
    int byte;      // FINDING_NOT_BLOCK: the byte, 0..255
    int row, cell; // FINDING_NOT_BLOCK, FINDING_MISSING_ROWS: where in the grid
    long count;
};

// When set, load_level reports each finding here as it reads, and reads the
// rest of the file to count what it would leave unread. Null in the editor.
extern void (*LEVEL_OBSERVER)(const struct level_finding *finding);

#endif
