// Display: the level view and the HUD panel, drawn into DBUF.
#ifndef QUORLED_DISPLAY_H
#define QUORLED_DISPLAY_H

// Draws every block of the grid and the cursor marker on top.
void blit_level(void);

// Draws the HUD panel: bar, palette, labels and readouts.
void draw_HUD(void);

#endif
