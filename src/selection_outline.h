// The selection on the screen: a dashed line of two colours around its
// cells, an overlay part at the screen's scale, never drawn into DBUF.
#ifndef QUORLED_SELECTION_OUTLINE_H
#define QUORLED_SELECTION_OUTLINE_H

#include "region.h"

// Shows the outline around the rectangle's cells, or none for a rectangle
// of no cells. Once a frame: an unchanged rectangle costs nothing, and a
// changed one shows anew only the edges that moved.
void show_selection_outline(struct cell_rect r);

#endif
