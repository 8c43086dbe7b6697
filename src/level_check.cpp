// Findings of a map file. load_level tells its observer each byte it takes
// and what it does with it; this module only keeps count of where in the
// file that byte lies and puts the differences from a canonical file in words.
// A canonical file, the common case, is recognised from its bytes first.
#include "level_check.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "level_formats.h"
#include "sys_file.h"

static struct finding_list *filling;

// Where the reader is in the file: the byte it took last.
static long at_line, at_column;
static int last_byte, last_was_lf, after_cr;
static long taken; // bytes taken from the file

static int cr_pending; // a CR was dropped; the next byte tells if it was lone
static long cr_line, cr_column;

// The line of the file that is being read into a row.
static int line_open;
static long line_length, last_data_column, column65;
static int rows_read;

static int data_end;          // 0 while the data runs, else 0x1A or EOF
static long end_line, end_column;
static int lost_finding;      // no memory for one: the list would pass for whole

// The finding added, or NULL when there was no room for it.
static struct finding *add(enum finding_kind kind, long line, long column, long count)
{
    struct finding_list *l = filling;
    if (l->count == l->room) {
        int room = l->room ? l->room * 2 : 64;
        void *more = realloc(l->item, room * sizeof *l->item);
        if (!more) {
            lost_finding = 1;
            return NULL;
        }
        l->item = (struct finding *)more;
        l->room = room;
    }
    struct finding f = {kind, line, column, 0, y, 0, count};
    l->item[l->count] = f;
    return &l->item[l->count++];
}

static int is_block_char(int c)
{
    for (int type = 0; type < BLOCK_TYPES; type++)
        if (c == BLOCK_CHAR[type])
            return 1;
    return 0;
}

static void took_byte(int c)
{
    if (last_was_lf || taken == 0) {
        at_line++;
        at_column = 0;
    }
    at_column++;
    taken++;
    last_byte = c;
    last_was_lf = c == '\n';
    after_cr = cr_pending;
    if (cr_pending && c != '\n')
        add(FINDING_LONE_CR, cr_line, cr_column, 0);
    cr_pending = 0;
}

static void took_cell(int column)
{
    line_open = 1;
    line_length++;
    last_data_column = at_column;
    if (line_length == LEVEL_COLS + 1)
        column65 = at_column;
    struct finding *f;
    if (column < LEVEL_COLS && !is_block_char(last_byte) &&
        (f = add(FINDING_NOT_BLOCK, at_line, at_column, 0))) {
        f->byte = last_byte;
        f->cell = column;
    }
}

// A line's bytes end at its line feed or at the end of the data.
static void end_of_line(void)
{
    long column = line_length ? last_data_column + 1 : 1;
    if (line_length < LEVEL_COLS)
        add(FINDING_SHORT_LINE, at_line, column, line_length);
    if (line_length > LEVEL_COLS)
        add(FINDING_LONG_LINE, at_line, column65, line_length);
    line_open = 0;
    line_length = 0;
    rows_read++;
}

static void ended_data(int c)
{
    if (cr_pending)
        add(FINDING_LONE_CR, cr_line, cr_column, 0);
    cr_pending = 0;
    data_end = c;
    if (c == EOF) {
        end_line = last_was_lf || taken == 0 ? at_line + 1 : at_line;
        end_column = last_was_lf || taken == 0 ? 1 : at_column + 1;
    } else {
        end_line = at_line;
        end_column = at_column;
    }
    if (line_open) {
        add(FINDING_NO_LINE_END, end_line, end_column, 0);
        end_of_line();
    }
}

static void observe_read(int event, int value)
{
    switch (event) {
    case READ_BYTE:
        took_byte(value);
        break;
    case READ_CR_DROPPED:
        cr_pending = 1;
        cr_line = at_line;
        cr_column = at_column;
        break;
    case READ_CELL:
        took_cell(value);
        break;
    case READ_DROPPED:
        line_length++;
        break;
    case READ_LINE_END:
        end_of_line();
        if (!after_cr)
            add(FINDING_BARE_LF, at_line, at_column, 0);
        break;
    case READ_DATA_END:
        ended_data(value);
        break;
    }
}

static void start_check(struct finding_list *list)
{
    list->count = 0;
    filling = list;
    at_line = at_column = taken = 0;
    last_byte = last_was_lf = after_cr = cr_pending = 0;
    line_open = 0;
    line_length = 0;
    rows_read = 0;
    data_end = 0;
    lost_finding = 0;
}

// What the reader left: rows it never reached, bytes it never took.
static void finish_check(const char *path)
{
    struct stat st;
    long rest = stat(path, &st) == 0 && S_ISREG(st.st_mode) ? (long)st.st_size - taken : 0;
    y = rows_read;
    if (data_end == 0x1A)
        add(FINDING_DOS_EOF, end_line, end_column, rest);
    if (rows_read < LEVEL_ROWS)
        add(FINDING_MISSING_ROWS, end_line, end_column, LEVEL_ROWS - rows_read);
    if (rest > 0 && data_end == 0)
        add(FINDING_UNREAD_LINES, last_was_lf ? at_line + 1 : at_line,
            last_was_lf ? 1 : at_column + 1, rest);
    else if (rest > 0 && data_end == EOF)
        add(FINDING_UNREAD_REST, end_line, end_column, rest);
}

static int before(const struct finding *p, const struct finding *q)
{
    return p->line < q->line || (p->line == q->line && p->column < q->column);
}

// Findings arrive nearly in file order (a line's length is known at its
// end): an insertion sort, stable for findings at one place.
static void sort_findings(struct finding_list *l)
{
    for (int i = 1; i < l->count; i++) {
        struct finding f = l->item[i];
        int j = i;
        for (; j > 0 && before(&f, &l->item[j - 1]); j--)
            l->item[j] = l->item[j - 1];
        l->item[j] = f;
    }
}

// ------------------------------------------------------- canonical files

#define CANONICAL_LINE (LEVEL_COLS + 2)
#define CANONICAL_BYTES (LEVEL_ROWS * CANONICAL_LINE)

static signed char type_of_byte[256]; // block type of each byte, -1 for none
static int have_types;

static void make_type_table(void)
{
    memset(type_of_byte, -1, sizeof type_of_byte);
    for (int type = 0; type < BLOCK_TYPES; type++)
        type_of_byte[BLOCK_CHAR[type]] = (signed char)type;
    have_types = 1;
}

// Whether path holds exactly what save_level writes (40 lines of 64 block
// characters, each ending in CR LF), without a finding by definition; if so
// LEVEL holds what L reads from it onto an empty grid, as the reader would
// leave it. Any other file, or one that cannot be read, is for the reader.
static int read_canonical(const char *path)
{
    static unsigned char bytes[CANONICAL_BYTES + 1]; // one more tells a longer file
    static signed char grid[LEVEL_ROWS][LEVEL_COLS];
    size_t got;
    if (sys_read_file(path, bytes, sizeof bytes, &got) != 0 || got != CANONICAL_BYTES)
        return 0;
    if (!have_types)
        make_type_table();
    for (int r = 0; r < LEVEL_ROWS; r++) {
        const unsigned char *line = bytes + r * CANONICAL_LINE;
        if (line[LEVEL_COLS] != '\r' || line[LEVEL_COLS + 1] != '\n')
            return 0;
        int stray = 0; // negative once a byte is no block character
        for (int c = 0; c < LEVEL_COLS; c++) {
            grid[r][c] = type_of_byte[line[c]];
            stray |= grid[r][c];
        }
        if (stray < 0)
            return 0;
    }
    for (int r = 0; r < LEVEL_ROWS; r++) {
        memcpy(LEVEL[r], grid[r], LEVEL_COLS);
        LEVEL[r][LEVEL_COLS] = '\n'; // the line feed and terminator L stores
        LEVEL[r][LEVEL_COLS + 1] = 0;
    }
    x = LEVEL_COLS; // where the reader's loops end
    y = LEVEL_ROWS;
    LOAD_ERROR = 0;
    return 1;
}

int check_level_file(const char *path, struct finding_list *list)
{
    if (path != FILENAME && !use_level_path(path))
        return ENAMETOOLONG;
    list->count = 0;
    if (read_canonical(path))
        return 0;
    clear_level();
    start_check(list);
    LEVEL_OBSERVER = observe_read;
    load_level();
    LEVEL_OBSERVER = NULL;
    if (LOAD_ERROR)
        return LOAD_ERROR;
    finish_check(path);
    sort_findings(list);
    return lost_finding ? ENOMEM : 0;
}

void free_findings(struct finding_list *list)
{
    free(list->item);
    list->item = NULL;
    list->count = list->room = 0;
}

static void describe_byte(const struct finding *f, char *out, int size)
{
    int b = f->byte;
    int n = snprintf(out, size, "byte 0x%02X in row %d, column %d is no block character: ", b,
                     f->row, f->cell);
    if (n < 0 || n >= size)
        return;
    if (b == 0)
        snprintf(out + n, size - n, "reads as empty, saved as a space");
    else if (b < BLOCK_TYPES)
        snprintf(out + n, size - n, "reads as block type %d, saved as 0x%02X", b, BLOCK_CHAR[b]);
    else
        snprintf(out + n, size - n, "drawn as empty, shown as %d in the HUD, dropped by a save",
                 (signed char)b);
}

void describe_finding(const struct finding *f, char *out, int size)
{
    switch (f->kind) {
    case FINDING_NOT_BLOCK:
        describe_byte(f, out, size);
        break;
    case FINDING_SHORT_LINE:
        snprintf(out, size, "short line: %ld bytes, not 64; the rest of row %d stays empty",
                 f->count, f->row);
        break;
    case FINDING_LONG_LINE:
        snprintf(out, size, "over-long line: %ld bytes, not 64; from here on no byte is a cell",
                 f->count);
        break;
    case FINDING_BARE_LF:
        snprintf(out, size, "line ends in LF, not CR LF");
        break;
    case FINDING_LONE_CR:
        snprintf(out, size, "CR without LF after it: dropped");
        break;
    case FINDING_NO_LINE_END:
        snprintf(out, size, "the data ends inside the line: no CR LF");
        break;
    case FINDING_MISSING_ROWS:
        snprintf(out, size, "%ld missing lines: rows %d to 39 stay empty", f->count, f->row);
        break;
    case FINDING_DOS_EOF:
        snprintf(out, size, "0x1A ends the data; the %ld bytes after it are never read",
                 f->count);
        break;
    case FINDING_UNREAD_LINES:
        snprintf(out, size, "extra data after the 40th line: %ld bytes, never read", f->count);
        break;
    case FINDING_UNREAD_REST:
        snprintf(out, size, "%ld bytes from here on are never read: L reads no further", f->count);
        break;
    }
}

void empty_stray_cells(void)
{
    for (y = 0; y < LEVEL_ROWS; y++)
        for (x = 0; x < LEVEL_COLS; x++)
            if (LEVEL[y][x] < 0 || LEVEL[y][x] >= BLOCK_TYPES)
                LEVEL[y][x] = 0;
}
