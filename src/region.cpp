// Rectangles of cells and the edits on them.
#include "region.h"

// Turns an anchor and a cursor position into a rectangle of cells, and copies, cuts, pastes, fills
// or outlines such rectangles in the global LEVEL grid. The caller owns the selection state and
// passes the cursor in. Writes to the grid end in set_cell_to, whose 0 or 1 is summed, so an edit
// that returns 0 left the grid as it was.
static int clamp(int v, int low, int high)
{
    return v < low ? low : v > high ? high : v;
}

static int min_of(int a, int b)
{
    return a < b ? a : b;
}

static int max_of(int a, int b)
{
    return a > b ? a : b;
}

// Both corners are included and clamped to real cells, so the result is at least 1 by 1. Anchor
// column 5, row 2 and cursor column 3, row 4 give column 3, row 2, width 3, height 3.
struct cell_rect selection_rect(int anchor_column, int anchor_row, int cursor_column,
                                int cursor_row)
{
    int left = clamp(min_of(anchor_column, cursor_column), 0, LEVEL_COLS - 1);
    int right = clamp(max_of(anchor_column, cursor_column), 0, LEVEL_COLS - 1);
    int top = clamp(min_of(anchor_row, cursor_row), 0, LEVEL_ROWS - 1);
    int bottom = clamp(max_of(anchor_row, cursor_row), 0, LEVEL_ROWS - 1);
    struct cell_rect r = {left, top, right - left + 1, bottom - top + 1};
    return r;
}

void start_selection(struct selection *s, int column, int row)
{
    s->on = 1;
    s->anchor_column = column;
    s->anchor_row = row;
}

// The position passed becomes the anchor only when a shifted move finds no selection on; further
// shifted moves keep the old anchor.
void selection_before_move(struct selection *s, int column, int row, int shift)
{
    if (!shift)
        end_selection(s);
    else if (!s->on)
        start_selection(s, column, row);
}

void end_selection(struct selection *s)
{
    s->on = 0;
}

struct cell_rect selected_cells(const struct selection *s, int column, int row)
{
    if (s->on)
        return selection_rect(s->anchor_column, s->anchor_row, column, row);
    return selection_rect(column, row, column, row);
}

// The part of r inside the grid: every edit goes through it, so no caller's
// rectangle reaches the columns past the cells.
static struct cell_rect in_grid(struct cell_rect r)
{
    int left = clamp(r.column, 0, LEVEL_COLS), top = clamp(r.row, 0, LEVEL_ROWS);
    // Bounded below by left, so a rectangle wholly outside gets width 0, not a negative one.
    // Column -2 with width 5 keeps columns 0 to 2.
    int right = clamp(r.column + r.width, left, LEVEL_COLS);
    int bottom = clamp(r.row + r.height, top, LEVEL_ROWS);
    struct cell_rect c = {left, top, right - left, bottom - top};
    return c;
}

// Gives one cell a value; 1 when that changed it.
static int set_cell_to(int row, int column, signed char value)
{
    if (LEVEL[row][column] == value)
        return 0;
    LEVEL[row][column] = value;
    return 1;
}

void copy_cells(struct cell_rect r, struct region *to)
{
    r = in_grid(r);
    to->width = r.width;
    to->height = r.height;
    for (int i = 0; i < r.height; i++)
        for (int j = 0; j < r.width; j++)
            to->cells[i][j] = LEVEL[r.row + i][r.column + j];
}

int cut_cells(struct cell_rect r, struct region *to)
{
    copy_cells(r, to);
    return empty_cells(r);
}

struct paste_result paste_region(const struct region *from, int column, int row)
{
    struct cell_rect want = {column, row, from->width, from->height};
    struct paste_result p = {in_grid(want), 0};
    // The loops below write from the unclipped column and row, so a corner that clipping moved
    // must paste nothing; overhang to the right or below is just cut off.
    if (p.at.column != column || p.at.row != row)
        p.at.width = p.at.height = 0; // the corner lies outside the grid
    for (int i = 0; i < p.at.height; i++)
        for (int j = 0; j < p.at.width; j++) {
            signed char v = from->cells[i][j];
            p.changed += set_cell_to(row + i, column + j, v >= 0 && v < BLOCK_TYPES ? v : 0);
        }
    return p;
}

int empty_cells(struct cell_rect r)
{
    return fill_cells(r, 0);
}

int fill_cells(struct cell_rect r, int type)
{
    r = in_grid(r);
    int changed = 0;
    for (int i = 0; i < r.height; i++)
        for (int j = 0; j < r.width; j++)
            changed += set_cell_to(r.row + i, r.column + j, (signed char)type);
    return changed;
}

// The border is that of the clipped rectangle, so an overhanging one is closed along the grid's
// edge. A 4 by 3 rectangle touches 10 cells; one a single cell wide or high is filled.
int outline_cells(struct cell_rect r, int type)
{
    r = in_grid(r);
    int changed = 0;
    for (int i = 0; i < r.height; i++)
        for (int j = 0; j < r.width; j++)
            if (i == 0 || j == 0 || i == r.height - 1 || j == r.width - 1)
                changed += set_cell_to(r.row + i, r.column + j, (signed char)type);
    return changed;
}
