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
void (*LEVEL_OBSERVER)(int event, int value);

static void observe(int event, int value)
{
    if (LEVEL_OBSERVER)
        LEVEL_OBSERVER(event, value);
}

static int next_byte(void)
{
    int c = getc(LOADTO);
    if (c != EOF)
        observe(READ_BYTE, c);
    return c;
}

// Next byte of the data after the DOS rules, or EOF once the data has ended.
static int read_dos_byte(void)
{
    if (load_ended)
        return EOF;
    int c = next_byte();
    if (c == DOS_CR) {
        observe(READ_CR_DROPPED, c);
        c = next_byte(); // the byte after it is taken as it is
    }
    if (c == EOF || c == DOS_EOF) {
        load_ended = 1;
        observe(READ_DATA_END, c);
        return EOF;
    }
    return c;
}

// Reads one line into a row as a text-mode fgets(row, 67) would, but a line
// too long for the row has its rest dropped, so every later line still lands
// in its own row. Returns 0 when the data had already ended.
static int read_line_into(signed char *row)
{
    int n = 0;
    int c = read_dos_byte();
    if (c == EOF)
        return 0;
    while (c != EOF) {
        row[n++] = (signed char)c;
        observe(c == '\n' ? READ_LINE_END : READ_CELL, n - 1);
        if (c == '\n')
            break;
        if (n == LEVEL_ROW_BYTES - 1) {
            while ((c = read_dos_byte()) != EOF && c != '\n')
                observe(READ_DROPPED, c);
            if (c == '\n')
                observe(READ_LINE_END, n);
            break;
        }
        c = read_dos_byte();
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

void load_level(void)
{
    LOAD_ERROR = 0;
    LOADTO = fopen(FILENAME, "rb");
    if (!LOADTO) {
        LOAD_ERROR = errno;
        return; // nothing to read: the grid stays as it is
    }
    load_ended = 0;
    errno = 0;
    for (y = 0; y < LEVEL_ROWS; y++)
        read_line_into(LEVEL[y]);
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
