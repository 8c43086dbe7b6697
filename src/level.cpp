// The level grid and the level map file "level003.map".
//
// The file is DOS text: lines end in CR LF, 0x1A ends the data. Linux streams
// apply none of that, so the rules are applied here, byte by byte.
#include "level.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "shown_name.h"
#include "sys_file.h"
#include "sys_report.h"

signed char LEVEL[LEVEL_ROWS + 1][LEVEL_ROW_BYTES];
int XPOS;
int YPOS;
int x;
int y;
char tmpstr[255];
char FILENAME[SYS_PATH_SIZE];
signed char FILE_GRID[LEVEL_ROWS][LEVEL_COLS];

const unsigned char BLOCK_CHAR[BLOCK_TYPES] = {0x20, 0xDB, 0xB2, 0xB1, 0xB0, 0x23, 0x40};
const int SPRITE_X[BLOCK_TYPES] = {0, 110, 120, 130, 140, 140, 140};
const int SPRITE_Y[BLOCK_TYPES] = {0, 14, 14, 14, 14, 24, 34};

void set_level_file(const char *path)
{
    if (path)
        snprintf(FILENAME, sizeof FILENAME, "%s", path);
    else
        sys_data_path(FILENAME, sizeof FILENAME, "level003.map");
}

void clear_level(void)
{
    for (y = 0; y < LEVEL_ROWS; y++)
        for (x = 0; x < LEVEL_COLS; x++)
            LEVEL[y][x] = 0;
}

void empty_level_as_at_start(void)
{
    memset(LEVEL, 0, sizeof LEVEL);
    memset(FILE_GRID, 0, sizeof FILE_GRID);
}

// ---------------------------------------------------------------- reading

#define DOS_EOF 0x1A
#define DOS_CR 0x0D

// A level is 2640 bytes; nothing past this is read, so no file (a huge one,
// a link to a device) holds up the frame that loads it.
#define LOAD_LIMIT 65536

static unsigned char LOADTO[LOAD_LIMIT]; // the file's first bytes, read at once

// Where a read_map is in LOADTO, and who watches it.
struct map_reader {
    size_t size, at;
    int ended; // set at 0x1A or the real end; nothing is read after
    int row;   // the row whose line is being read
    const struct map_observer *watch;
};

int LOAD_ERROR;

static void observe(const struct map_reader *r, enum map_read_step step, int value)
{
    if (r->watch) {
        struct map_event event = {step, value, r->row};
        r->watch->seen(&event, r->watch->context);
    }
}

static int next_byte(struct map_reader *r)
{
    if (r->at == r->size)
        return EOF;
    int c = LOADTO[r->at++];
    observe(r, READ_BYTE, c);
    return c;
}

// Next byte of the data after the DOS rules, or EOF once the data has ended.
static int read_dos_byte(struct map_reader *r)
{
    if (r->ended)
        return EOF;
    int c = next_byte(r);
    if (c == DOS_CR) {
        observe(r, READ_CR_DROPPED, c);
        c = next_byte(r); // the byte after it is taken as it is
    }
    if (c == EOF || c == DOS_EOF) {
        r->ended = 1;
        observe(r, READ_DATA_END, c);
        return EOF;
    }
    return c;
}

// Reads one line into a row as a text-mode fgets(row, 67) would, but a line
// too long for the row has its rest dropped, so every later line still lands
// in its own row. Returns 0 when the data had already ended.
static int read_line_into(struct map_reader *r, signed char *row)
{
    int n = 0;
    int c = read_dos_byte(r);
    if (c == EOF)
        return 0;
    while (c != EOF) {
        row[n++] = (signed char)c;
        observe(r, c == '\n' ? READ_LINE_END : READ_CELL, n - 1);
        if (c == '\n')
            break;
        if (n == LEVEL_ROW_BYTES - 1) {
            while ((c = read_dos_byte(r)) != EOF && c != '\n')
                observe(r, READ_DROPPED, c);
            if (c == '\n')
                observe(r, READ_LINE_END, n);
            break;
        }
        c = read_dos_byte(r);
    }
    row[n] = 0;
    return 1;
}

static void decode_level(void)
{
    for (y = 0; y < LEVEL_ROWS; y++)
        for (x = 0; x < LEVEL_COLS; x++)
            for (int type = 0; type < BLOCK_TYPES; type++)
                if ((unsigned char)LEVEL[y][x] == BLOCK_CHAR[type])
                    LEVEL[y][x] = (signed char)type;
}

int read_map(const char *path, const struct map_observer *watch)
{
    struct map_reader r = {0, 0, 0, 0, watch};
    int err = sys_read_file(path, LOADTO, sizeof LOADTO, &r.size);
    if (err)
        return err;
    for (y = 0; y < LEVEL_ROWS; y++) {
        r.row = y;
        read_line_into(&r, LEVEL[y]);
    }
    decode_level();
    return 0;
}

static void grid_is_file(void)
{
    for (int row = 0; row < LEVEL_ROWS; row++)
        memcpy(FILE_GRID[row], LEVEL[row], LEVEL_COLS);
}

// A file that is there but cannot be read (no permission, a folder, a FIFO)
// says so; a missing one is a level not saved yet.
void load_level(void)
{
    LOAD_ERROR = read_map(FILENAME, NULL);
    if (!LOAD_ERROR)
        grid_is_file();
    else if (LOAD_ERROR != ENOENT)
        sys_warn("cannot read %s: %s", shown_name(FILENAME), sys_file_error(LOAD_ERROR));
}

// ---------------------------------------------------------------- writing

static char SAVETO[LEVEL_FILE_BYTES]; // the whole new file, before it replaces the old
static int save_size;

int SAVE_ERROR;

// Builds the line of a row's cells in line: a block character per cell of
// type 0..6, nothing for any other value, then a line feed.
static void row_line(const signed char *cells, char *line)
{
    int n = 0;
    for (int column = 0; column < LEVEL_COLS; column++) {
        signed char cell = cells[column];
        if (cell >= 0 && cell < BLOCK_TYPES)
            line[n++] = (char)BLOCK_CHAR[(int)cell];
    }
    line[n++] = '\n';
    line[n] = 0;
}

// Appends a string to out as a DOS text stream would write it, each line
// feed as CR LF; returns the bytes appended.
static int put_dos_text(const char *s, char *out)
{
    int n = 0;
    for (; *s; s++) {
        if (*s == '\n')
            out[n++] = DOS_CR;
        out[n++] = *s;
    }
    return n;
}

// Row y's line in tmpstr, as save_level builds it.
static void make_line(void)
{
    row_line(LEVEL[y], tmpstr);
}

const char *level_file_bytes(int *size)
{
    save_size = 0;
    for (y = 0; y < LEVEL_ROWS; y++) {
        make_line();
        save_size += put_dos_text(tmpstr, SAVETO + save_size);
    }
    *size = save_size;
    return SAVETO;
}

int grid_file_bytes(const signed char (*grid)[LEVEL_ROW_BYTES], char *out)
{
    int size = 0;
    for (int row = 0; row < LEVEL_ROWS; row++) {
        char line[LEVEL_COLS + 2];
        row_line(grid[row], line);
        size += put_dos_text(line, out + size);
    }
    return size;
}

// The file is replaced only once the new content is on disk, so a failed
// save never loses the level.
int write_map(const char *path, int *held)
{
    level_file_bytes(&save_size);
    return sys_replace_held_file(path, SAVETO, (size_t)save_size, SYS_FILE_SYNC | SYS_FILE_FOLLOW,
                                 held);
}

void save_level(void)
{
    save_level_held(NULL);
}

void save_level_held(int *held)
{
    SAVE_ERROR = write_map(FILENAME, held);
    if (SAVE_ERROR)
        sys_warn("cannot save %s: %s", shown_name(FILENAME), sys_file_error(SAVE_ERROR));
    else
        grid_is_file();
}
