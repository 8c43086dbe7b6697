// Rectangles of the grid's cells: the selection between an anchor and the
// cursor, and what the editor does to one (copy, cut, paste, empty, fill,
// outline). Every edit returns the cells it changed: none means no sound, no
// undo step. Only cells are touched, never columns 64..66 or row 40.
#ifndef QUORLED_REGION_H
#define QUORLED_REGION_H

#include "level.h"

// Cells from (column, row) on, width x height of them; 0 x 0 holds none.
struct cell_rect {
    int column, row, width, height;
};

// Cells as the clipboard holds them: cells[r][c] for r < height, c < width.
// A value outside 0..6 (a loaded file can leave one in the grid) is kept as
// it is: its text is TEXT_NO_BLOCK, as in quorlmap text.
struct region {
    int width, height;
    signed char cells[LEVEL_ROWS][LEVEL_COLS];
};

// The selection: when on, the rectangle from its anchor to the cursor.
struct selection {
    int on;
    int anchor_column, anchor_row;
};

// The rectangle with the two cells at opposite corners, whichever they are,
// clipped to the grid.
struct cell_rect selection_rect(int anchor_column, int anchor_row, int cursor_column,
                                int cursor_row);

// Sets the anchor at (column, row) and turns the selection on (a Shift drag
// pressed there).
void start_selection(struct selection *s, int column, int row);

// For a cursor move that starts at (column, row): held with Shift it extends
// the selection, which starts there unless one is on; without Shift it ends
// the selection.
void selection_before_move(struct selection *s, int column, int row, int shift);

// Turns the selection off (a click in the level, a paste).
void end_selection(struct selection *s);

// The selection's rectangle with the cursor at (column, row), or the cursor's
// cell alone when no selection is on: what C and X take.
struct cell_rect selected_cells(const struct selection *s, int column, int row);

// Copies the rectangle's cells into *to, as they are.
void copy_cells(struct cell_rect r, struct region *to);

// Copies the rectangle's cells into *to, then empties them. Returns the cells
// that were not empty.
int cut_cells(struct cell_rect r, struct region *to);

// What a paste did: where it went, clipped at the grid's right and bottom
// edges (width x height: what was pasted), and how many cells it changed.
struct paste_result {
    struct cell_rect at;
    int changed;
};

// Puts the region's top-left cell at (column, row), as far as the grid
// reaches. A cell outside 0..6 lands as an empty cell: S would write no byte
// for it and move the rest of its row, so a paste never plants one.
struct paste_result paste_region(const struct region *from, int column, int row);

// Empties the rectangle's cells (Delete). Returns the cells changed.
int empty_cells(struct cell_rect r);

// Gives every cell of the rectangle the type. Returns the cells changed.
int fill_cells(struct cell_rect r, int type);

// Gives the rectangle's border cells the type, its inside left as it is: a
// rectangle one cell wide or high is a straight line. Returns the cells
// changed.
int outline_cells(struct cell_rect r, int type);

#endif
