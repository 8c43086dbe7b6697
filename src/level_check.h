// quorlmap check: where a map file differs from the file that save_level
// writes for the grid that load_level reads from it. The findings come from
// the reader's own decisions (read_map's observer), so check applies L's
// rules.
#ifndef QUORLED_LEVEL_CHECK_H
#define QUORLED_LEVEL_CHECK_H

#include "level.h"

enum finding_kind {
    FINDING_NOT_BLOCK,    // byte stored in cell (row, cell): no block character
    FINDING_SHORT_LINE,   // count: the line's bytes before its end, under 64
    FINDING_LONG_LINE,    // count: the line's bytes, over 64; from column 65 unused
    FINDING_BARE_LF,      // a line feed without its carriage return
    FINDING_LONE_CR,      // a carriage return dropped without a line feed after it
    FINDING_NO_LINE_END,  // the data ends inside the line
    FINDING_MISSING_ROWS, // the data ends before row `row`; count rows stay empty
    FINDING_DOS_EOF,      // 0x1A ends the data; count bytes follow it, never read
    FINDING_UNREAD_LINES, // count bytes after the 40th line, never read
    FINDING_UNREAD_REST,  // count bytes past the end of what the reader takes
};

// Lines and columns count the file's bytes from 1.
struct finding {
    enum finding_kind kind;
    long line, column;
    int byte;      // FINDING_NOT_BLOCK: the byte, 0..255
    int row;       // the grid row of its line; from FINDING_MISSING_ROWS on, the first row
                   // the data did not reach
    int cell;      // FINDING_NOT_BLOCK: the column of the row
    long count;
};

struct finding_list {
    struct finding *item;
    int count, room;
};

// Reads path as L does onto an empty grid (which LEVEL then holds) and lists
// every finding in file order. Returns 0 when the file was read, read_map's
// error value when it was not, or ENOMEM when memory ran out for the list,
// which is then not whole; says nothing itself.
int check_level_file(const char *path, struct finding_list *list);

void free_findings(struct finding_list *list);

// One finding in words, without its place: what it is, what the editor
// makes of it.
void describe_finding(const struct finding *f, char *out, int size);

// Empties every cell that holds no block type: such cells are drawn empty,
// and a save would drop them, which makes a short line that is itself not
// canonical. After this, save_level writes a file that check passes.
void empty_stray_cells(void);

#endif
