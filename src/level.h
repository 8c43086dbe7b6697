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

// The most bytes save_level writes: a grid of blocks, CR LF after each row.
#define LEVEL_FILE_BYTES (LEVEL_ROWS * (LEVEL_COLS + 2))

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

// The cells as they were after the last load_level or save_level that
// worked, all empty at start: a grid that differs holds unsaved edits.
extern signed char FILE_GRID[LEVEL_ROWS][LEVEL_COLS];

// Map file byte of each block type.
extern const unsigned char BLOCK_CHAR[BLOCK_TYPES];
// Top-left corner of each block type's 10 x 10 cell in the sprite sheet
// (type 0 has none).
extern const int SPRITE_X[BLOCK_TYPES];
extern const int SPRITE_Y[BLOCK_TYPES];

// Points FILENAME at path, or at level003.map in the data folder when path
// is NULL; path fits FILENAME (the command line checked it).
void find_level_file(const char *path);

// Sets every cell to 0 (empty); columns 64..66 and row 40 are left alone.
void clear_level(void);

// Reads the level map file into the grid, at most its first 64 KiB and only
// from a regular file; a file that cannot be read changes nothing (one stderr
// line unless it is missing).
void load_level(void);

// load_level's reading of another file by the same rules (the recovery copy).
void read_level(const char *path);

// Writes the grid to the level map file, replacing it only once the new
// content is safely on disk; one stderr line when it cannot.
void save_level(void);

// save_level, and in *held the new file's descriptor holding a shared lock
// on it from before it had its name (sys_replace_held_file): -1 when the
// save failed or wrote the file in place.
void save_level_held(int *held);

// The bytes save_level writes for the grid as it stands, in a buffer the
// next call overwrites; *size is their count (2640 for a grid of blocks).
const char *level_file_bytes(int *size);

// The bytes save_level would write for the grid's rows grid (LEVEL's
// shape), into out (LEVEL_FILE_BYTES at least); returns their count. Uses
// no shared scratch state, so any thread may make them from its own rows.
int grid_file_bytes(const signed char (*grid)[LEVEL_ROW_BYTES], char *out);

// Error of the last load_level that could not read its file, else 0: an
// errno value or SYS_NOT_REGULAR (sys_file.h; text by sys_file_error). The
// editor ignores it, quorlmap exits on it.
extern int LOAD_ERROR;

// Error of the last save_level that failed (after its message), else 0; as
// LOAD_ERROR.
extern int SAVE_ERROR;

// What load_level does with each byte it takes, told as it goes, so that
// quorlmap check follows the reader's own decisions. Null in the editor.
enum level_read_event {
    READ_BYTE,       // a byte taken from the file (value: the byte)
    READ_CR_DROPPED, // that byte, a CR, is dropped by the text rules
    READ_CELL,       // that byte went into row y at value, a column (64.. is room)
    READ_LINE_END,   // that byte, a line feed, ends row y's line
    READ_DROPPED,    // that byte lies past row y's room and is dropped
    READ_DATA_END,   // the data ended: at that byte (value 0x1A) or at EOF
};
extern void (*LEVEL_OBSERVER)(int event, int value);

#endif
