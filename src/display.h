// Display: the level view and the HUD panel, drawn into DBUF.
#ifndef QUORLED_DISPLAY_H
#define QUORLED_DISPLAY_H

#include <allegro.h>

extern BITMAP *DBUF; // back buffer, 640 x 480, composed every frame

// Fills the level area (the top 640 x 400) with its background colour; the
// frame loop calls it first, before do_move and blit_level.
void draw_background(void);

// Draws every block of the grid and the cursor marker on top.
void blit_level(void);

// Draws the HUD panel: bar, palette, labels and readouts.
void draw_HUD(void);

#endif
