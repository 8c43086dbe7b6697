// The level grid, its block table and cursor, and the level map file. The
// map file is read by read_map and written by write_map, both given their
// path and returning an error value; the editor's L and S are load_level and
// save_level over FILENAME, while quorlmap and R (of a recovery copy) call
// the two below them with paths of their own.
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

// Full path of the editor's level map file; set by set_level_file.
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

// Makes FILENAME path, or level003.map in the data folder when path is NULL;
// path fits FILENAME (the command line and the level set checked it).
void set_level_file(const char *path);

// Sets every cell to 0 (empty); columns 64..66 and row 40 are left alone.
void clear_level(void);

// Empties the grid and FILE_GRID, every byte, as they are at start: before
// another level file is read into them.
void empty_level_as_at_start(void);

// What read_map does with each byte it takes, told as it goes, so that
// quorlmap check follows the reader's own decisions.
enum map_read_step {
    READ_BYTE,       // a byte taken from the file (value: the byte)
    READ_CR_DROPPED, // that byte, a CR, is dropped by the text rules
    READ_CELL,       // that byte went into the row at value, a column (64.. is room)
    READ_LINE_END,   // that byte, a line feed, ends the row's line
    READ_DROPPED,    // that byte lies past the row's room and is dropped
    READ_DATA_END,   // the data ended: at that byte (value 0x1A) or at EOF
};

struct map_event {
    enum map_read_step step;
    int value; // as the step says
    int row;   // the row of LEVEL whose line is being read, 0..39
};

// One who watches read_map: seen(event, context) for each step it takes.
struct map_observer {
    void (*seen)(const struct map_event *event, void *context);
    void *context;
};

// Reads the map file at path into LEVEL by the DOS text rules, in place (the
// cells it does not reach keep their values), at most the file's first
// 64 KiB and only from a regular file, each step told to watch (NULL: none).
// Returns 0, or an errno value or SYS_NOT_REGULAR (sys_file.h; text by
// sys_file_error) with the grid as it was. Says nothing itself.
int read_map(const char *path, const struct map_observer *watch);

// Writes LEVEL to the map file at path, replacing it only once the new
// content is safely on disk; otherwise as the plain open would: through a
// link to its target, owner and mode kept, a protected file refused. With
// held given, *held as sys_replace_held_file leaves it: the new file's
// descriptor holding a shared lock on it from before it had its name, -1
// when the write failed or was made in place. Returns 0 or an errno value;
// says nothing itself.
int write_map(const char *path, int *held);

// L: read_map of FILENAME, and FILE_GRID the grid when it worked. A file that
// cannot be read changes nothing, with one stderr line unless it is missing.
void load_level(void);

// S: write_map of LEVEL to FILENAME, and FILE_GRID the grid when it worked;
// one stderr line when it cannot.
void save_level(void);

// save_level, the new file's lock in *held as write_map leaves it.
void save_level_held(int *held);

// The bytes save_level writes for the grid as it stands, in a buffer the
// next call overwrites; *size is their count (2640 for a grid of blocks).
const char *level_file_bytes(int *size);

// The bytes save_level would write for the grid's rows grid (LEVEL's
// shape), into out (LEVEL_FILE_BYTES at least); returns their count. Uses
// no shared scratch state, so any thread may make them from its own rows.
int grid_file_bytes(const signed char (*grid)[LEVEL_ROW_BYTES], char *out);

// The result of the last load_level: 0, or read_map's error value. The
// editor tells it on the message line.
extern int LOAD_ERROR;

// The result of the last save_level: 0, or write_map's error value (after
// its stderr line).
extern int SAVE_ERROR;

#endif
