// The level grid and the level map file "level003.map".
//
// The file is DOS text: lines end in CR LF, 0x1A ends the data. Linux streams
// apply none of that, so the rules are applied here, byte by byte.
#include "level.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys_report.h"

signed char LEVEL[LEVEL_ROWS + 1][LEVEL_ROW_BYTES];
int XPOS;
int YPOS;
int x;
int y;
char tmpstr[255];
char FILENAME[SYS_PATH_SIZE];

const unsigned char BLOCK_CHAR[BLOCK_TYPES] = {0x20, 0xDB, 0xB2, 0xB1, 0xB0, 0x23, 0x40};
const int SPRITE_X[BLOCK_TYPES] = {0, 110, 120, 130, 140, 140, 140};
const int SPRITE_Y[BLOCK_TYPES] = {0, 14, 14, 14, 14, 24, 34};

void find_level_file(void)
{
    sys_data_path(FILENAME, sizeof FILENAME, "level003.map");
}

void clear_level(void)
{
    for (y = 0; y < LEVEL_ROWS; y++)
        for (x = 0; x < LEVEL_COLS; x++)
            LEVEL[y][x] = 0;
}

// ---------------------------------------------------------------- reading

#define DOS_EOF 0x1A
#define DOS_CR 0x0D

static FILE *LOADTO;
static int load_ended; // set at 0x1A or the real end; nothing is read after

int LOAD_ERROR;
void (*LEVEL_OBSERVER)(const struct level_finding *finding);

// Where the byte last read lies in the file, for the observer.
static long byte_line, byte_column;
static int after_line_feed;
static int came_after_cr;         // the byte last taken followed a dropped CR
static long end_line, end_column; // where the data ended

static int next_raw(void)
{
    int c = getc(LOADTO);
    if (c == EOF)
        return EOF;
    if (after_line_feed) {
        byte_line++;
        byte_column = 0;
    }
    byte_column++;
    after_line_feed = c == '\n';
    return c;
}

static void note(enum level_finding_kind kind, long line, long column, long count)
{
    if (!LEVEL_OBSERVER)
        return;
    struct level_finding f = {kind, line, column, 0, y, 0, count};
    LEVEL_OBSERVER(&f);
}

// The observer learns how much a load leaves unread, so the rest is counted.
static long count_rest(void)
{
    long n = 0;
    while (LEVEL_OBSERVER && getc(LOADTO) != EOF)
        n++;
    return n;
}

static void note_data_end(int c)
{
    if (c == DOS_EOF) {
        end_line = byte_line;
        end_column = byte_column;
        long line = byte_line, column = byte_column;
        note(FINDING_DOS_EOF, line, column, count_rest());
    } else {
        end_line = after_line_feed ? byte_line + 1 : byte_line;
        end_column = after_line_feed ? 1 : byte_column + 1;
    }
}

// Next byte of the data after the DOS rules, or EOF once the data has ended.
static int read_dos_byte(void)
{
    if (load_ended)
        return EOF;
    int c = next_raw();
    came_after_cr = c == DOS_CR;
    if (c == DOS_CR) {
        long line = byte_line, column = byte_column;
        c = next_raw(); // the CR is dropped; the byte after it is taken as it is
        if (c != '\n')
            note(FINDING_LONE_CR, line, column, 0);
    }
    if (c == EOF || c == DOS_EOF) {
        load_ended = 1;
        note_data_end(c);
        return EOF;
    }
    return c;
}

static int is_block_char(int c)
{
    for (int type = 0; type < BLOCK_TYPES; type++)
        if (c == BLOCK_CHAR[type])
            return 1;
    return 0;
}

static void note_cell_byte(int c, int n)
{
    if (!LEVEL_OBSERVER || is_block_char(c))
        return;
    struct level_finding f = {FINDING_NOT_BLOCK, byte_line, byte_column, c, y, n, 0};
    LEVEL_OBSERVER(&f);
}

// How a line of `length` bytes before its end ended, for the observer.
static void note_line_end(int c, long length, long line, long column65)
{
    if (!LEVEL_OBSERVER)
        return;
    int with_lf = c == '\n';
    long end_at = with_lf ? byte_column : end_column;
    if (with_lf && !came_after_cr)
        note(FINDING_BARE_LF, byte_line, byte_column, 0);
    if (!with_lf)
        note(FINDING_NO_LINE_END, end_line, end_column, length);
    if (length < LEVEL_COLS)
        note(FINDING_SHORT_LINE, with_lf ? byte_line : end_line, end_at, length);
    if (length > LEVEL_COLS)
        note(FINDING_LONG_LINE, line, column65, length);
}

// Reads one line into a row as a text-mode fgets(row, 67) would, but a line
// too long for the row has its rest dropped, so every later line still lands
// in its own row. Returns 0 when the data had already ended.
static int read_line_into(signed char *row)
{
    int n = 0;
    long dropped = 0, column65 = 0;
    int c = read_dos_byte();
    if (c == EOF)
        return 0;
    long line = byte_line;
    while (c != EOF) {
        if (n == LEVEL_COLS)
            column65 = byte_column;
        row[n++] = (signed char)c;
        if (c == '\n')
            break;
        if (n <= LEVEL_COLS)
            note_cell_byte(c, n - 1);
        if (n == LEVEL_ROW_BYTES - 1) {
            while ((c = read_dos_byte()) != EOF && c != '\n')
                dropped++;
            break;
        }
        c = read_dos_byte();
    }
    row[n] = 0;
    note_line_end(c, (row[n - 1] == '\n' ? n - 1 : n) + dropped, line, column65);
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

static void start_reading(void)
{
    load_ended = 0;
    byte_line = byte_column = 0;
    after_line_feed = 1;
}

// What the observer hears once the 40 rows are read or the data gave out.
static void note_file_end(int rows)
{
    if (rows < LEVEL_ROWS) {
        y = rows;
        note(FINDING_MISSING_ROWS, end_line, end_column, LEVEL_ROWS - rows);
    } else if (!load_ended) {
        long line = byte_line + after_line_feed, column = after_line_feed ? 1 : byte_column + 1;
        long rest = count_rest();
        if (rest > 0)
            note(FINDING_UNREAD_LINES, line, column, rest);
    }
}

void load_level(void)
{
    LOAD_ERROR = 0;
    LOADTO = fopen(FILENAME, "rb");
    if (!LOADTO) {
        LOAD_ERROR = errno;
        return; // nothing to read: the grid stays as it is
    }
    errno = 0;
    start_reading();
    int rows = 0;
    for (y = 0; y < LEVEL_ROWS; y++)
        rows += read_line_into(LEVEL[y]);
    note_file_end(rows);
    if (ferror(LOADTO))
        LOAD_ERROR = errno ? errno : EIO;
    fclose(LOADTO);
    decode_level();
}

// ---------------------------------------------------------------- writing

static FILE *SAVETO;

// Builds row y's line in tmpstr: a block character per cell of type 0..6,
// nothing for any other value, then a line feed.
static void make_line(void)
{
    int n = 0;
    for (x = 0; x < LEVEL_COLS; x++) {
        signed char cell = LEVEL[y][x];
        if (cell >= 0 && cell < BLOCK_TYPES)
            tmpstr[n++] = (char)BLOCK_CHAR[(int)cell];
    }
    tmpstr[n++] = '\n';
    tmpstr[n] = 0;
}

// Writes a string as a DOS text stream would: each line feed as CR LF.
static int put_dos_text(const char *s)
{
    for (; *s; s++) {
        if (*s == '\n' && putc(DOS_CR, SAVETO) == EOF)
            return 0;
        if (putc(*s, SAVETO) == EOF)
            return 0;
    }
    return 1;
}

// The mode a plain fopen would give a new file, or the old file's own.
static mode_t mode_for_saved_file(void)
{
    struct stat st;
    if (stat(FILENAME, &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int SAVE_ERROR;

static void report_save_failure(int err)
{
    SAVE_ERROR = err;
    sys_warn("cannot save %s: %s", FILENAME, strerror(err));
}

// Syncs the folder so that the rename itself survives a crash.
static void sync_folder_of(const char *path)
{
    char dir[sizeof FILENAME];
    snprintf(dir, sizeof dir, "%s", path);
    char *slash = strrchr(dir, '/');
    if (!slash)
        snprintf(dir, sizeof dir, ".");
    else if (slash == dir)
        dir[1] = 0;
    else
        *slash = 0;
    int fd = open(dir, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// The new content goes to a temp file beside the old one and replaces it by
// rename only once it is on disk, so a failed save never loses the level.
void save_level(void)
{
    SAVE_ERROR = 0;
    char temp[sizeof FILENAME + 16];
    if (snprintf(temp, sizeof temp, "%s.XXXXXX", FILENAME) >= (int)sizeof temp) {
        report_save_failure(ENAMETOOLONG);
        return;
    }
    mode_t mode = mode_for_saved_file();
    int fd = mkstemp(temp);
    if (fd < 0) {
        report_save_failure(errno);
        return;
    }
    SAVETO = fdopen(fd, "wb");
    if (!SAVETO) {
        int err = errno;
        close(fd);
        unlink(temp);
        report_save_failure(err);
        return;
    }
    int ok = 1;
    for (y = 0; y < LEVEL_ROWS && ok; y++) {
        make_line();
        ok = put_dos_text(tmpstr);
    }
    int err = ok ? 0 : errno;
    if (ok && fflush(SAVETO) != 0) {
        ok = 0;
        err = errno;
    }
    if (ok && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) {
        ok = 0;
        err = errno;
    }
    if (fclose(SAVETO) != 0 && ok) {
        ok = 0;
        err = errno;
    }
    SAVETO = NULL;
    if (ok && rename(temp, FILENAME) != 0) {
        ok = 0;
        err = errno;
    }
    if (!ok) {
        unlink(temp);
        report_save_failure(err ? err : EIO);
        return;
    }
    sync_folder_of(FILENAME);
}
