// Findings of a map file. read_map tells its observer each byte it takes
// and what it does with it, and in which row; this module only keeps count
// of where in the file that byte lies and puts the differences from a
// canonical file in words.
// A canonical file, the common case, is recognised from its bytes first.
#include "level_check.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "sys_file.h"

// One check's count of where the reader is in the file, handed to the
// reader as its observer's context.
struct check {
    struct finding_list *list;
    int lost_finding; // no memory for one: the list would pass for whole

    // The byte the reader took last.
    long at_line, at_column;
    int last_byte, last_was_lf, after_cr;
    long taken; // bytes taken from the file

    int cr_pending; // a CR was dropped; the next byte tells if it was lone
    long cr_line, cr_column;

    // The line of the file that is being read into a row.
    int line_open;
    long line_length, last_data_column, column65;
    int rows_read;

    int data_end; // 0 while the data runs, else 0x1A or EOF
    long end_line, end_column;
};

// The finding added, or NULL when there was no room for it.
static struct finding *add(struct check *k, enum finding_kind kind, long line, long column,
                           int row, long count)
{
    struct finding_list *l = k->list;
    if (l->count == l->room) {
        int room = l->room ? l->room * 2 : 64;
        void *more = realloc(l->item, room * sizeof *l->item);
        if (!more) {
            k->lost_finding = 1;
            return NULL;
        }
        l->item = (struct finding *)more;
        l->room = room;
    }
    struct finding f = {kind, line, column, 0, row, 0, count};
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

static void took_byte(struct check *k, int c, int row)
{
    if (k->last_was_lf || k->taken == 0) {
        k->at_line++;
        k->at_column = 0;
    }
    k->at_column++;
    k->taken++;
    k->last_byte = c;
    k->last_was_lf = c == '\n';
    k->after_cr = k->cr_pending;
    if (k->cr_pending && c != '\n')
        add(k, FINDING_LONE_CR, k->cr_line, k->cr_column, row, 0);
    k->cr_pending = 0;
}

static void took_cell(struct check *k, int column, int row)
{
    k->line_open = 1;
    k->line_length++;
    k->last_data_column = k->at_column;
    if (k->line_length == LEVEL_COLS + 1)
        k->column65 = k->at_column;
    struct finding *f;
    if (column < LEVEL_COLS && !is_block_char(k->last_byte) &&
        (f = add(k, FINDING_NOT_BLOCK, k->at_line, k->at_column, row, 0))) {
        f->byte = k->last_byte;
        f->cell = column;
    }
}

// A line's bytes end at its line feed or at the end of the data.
static void end_of_line(struct check *k, int row)
{
    long column = k->line_length ? k->last_data_column + 1 : 1;
    if (k->line_length < LEVEL_COLS)
        add(k, FINDING_SHORT_LINE, k->at_line, column, row, k->line_length);
    if (k->line_length > LEVEL_COLS)
        add(k, FINDING_LONG_LINE, k->at_line, k->column65, row, k->line_length);
    k->line_open = 0;
    k->line_length = 0;
    k->rows_read++;
}

static void ended_data(struct check *k, int c, int row)
{
    if (k->cr_pending)
        add(k, FINDING_LONE_CR, k->cr_line, k->cr_column, row, 0);
    k->cr_pending = 0;
    k->data_end = c;
    int line_done = k->last_was_lf || k->taken == 0;
    if (c == EOF) {
        k->end_line = line_done ? k->at_line + 1 : k->at_line;
        k->end_column = line_done ? 1 : k->at_column + 1;
    } else {
        k->end_line = k->at_line;
        k->end_column = k->at_column;
    }
    if (k->line_open) {
        add(k, FINDING_NO_LINE_END, k->end_line, k->end_column, row, 0);
        end_of_line(k, row);
    }
}

static void saw_step(const struct map_event *e, void *context)
{
    struct check *k = (struct check *)context;
    switch (e->step) {
    case READ_BYTE:
        took_byte(k, e->value, e->row);
        break;
    case READ_CR_DROPPED:
        k->cr_pending = 1;
        k->cr_line = k->at_line;
        k->cr_column = k->at_column;
        break;
    case READ_CELL:
        took_cell(k, e->value, e->row);
        break;
    case READ_DROPPED:
        k->line_length++;
        break;
    case READ_LINE_END:
        end_of_line(k, e->row);
        if (!k->after_cr)
            add(k, FINDING_BARE_LF, k->at_line, k->at_column, e->row, 0);
        break;
    case READ_DATA_END:
        ended_data(k, e->value, e->row);
        break;
    }
}

// What the reader left: rows it never reached, bytes it never took.
static void finish_check(struct check *k, const char *path)
{
    struct stat st;
    long rest = stat(path, &st) == 0 && S_ISREG(st.st_mode) ? (long)st.st_size - k->taken : 0;
    int row = k->rows_read; // the first row the data did not reach
    if (k->data_end == 0x1A)
        add(k, FINDING_DOS_EOF, k->end_line, k->end_column, row, rest);
    if (k->rows_read < LEVEL_ROWS)
        add(k, FINDING_MISSING_ROWS, k->end_line, k->end_column, row, LEVEL_ROWS - k->rows_read);
    if (rest > 0 && k->data_end == 0)
        add(k, FINDING_UNREAD_LINES, k->last_was_lf ? k->at_line + 1 : k->at_line,
            k->last_was_lf ? 1 : k->at_column + 1, row, rest);
    else if (rest > 0 && k->data_end == EOF)
        add(k, FINDING_UNREAD_REST, k->end_line, k->end_column, row, rest);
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
    return 1;
}

int check_level_file(const char *path, struct finding_list *list)
{
    list->count = 0;
    if (read_canonical(path))
        return 0;
    clear_level();
    struct check k;
    memset(&k, 0, sizeof k);
    k.list = list;
    struct map_observer watch = {saw_step, &k};
    int err = read_map(path, &watch);
    if (err)
        return err;
    finish_check(&k, path);
    sort_findings(list);
    return k.lost_finding ? ENOMEM : 0;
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
