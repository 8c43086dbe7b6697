// Display: the level view and the HUD panel, drawn into DBUF. The frame loop
// (quorled.cpp) calls do_move, then, when take_view_change says so,
// draw_background, blit_level, draw_HUD and show_frame (video.h); quorlmap
// and the tests draw a frame with the same three calls.
#ifndef QUORLED_DISPLAY_H
#define QUORLED_DISPLAY_H

#include <allegro.h>

extern BITMAP *DBUF; // back buffer, 640 x 480, composed every frame

// A colour as makecol takes it: 8-bit red, green and blue.
struct rgb8 {
    int r, g, b;
};

// The level area's background, the colour of an empty cell; what the editor
// shows of it is this on the 16-bit screen.
extern const struct rgb8 LEVEL_BACKGROUND;

// Fills the level area (the top 640 x 400) with its background colour, in
// the solid drawing mode that blit_level leaves behind.
void draw_background(void);

// LEVEL_BACKGROUND in the current colour depth.
int level_background(void);

// Draws every block of the grid and the cursor marker on top. The marker is
// blended in the translucent mode; the drawing mode is solid again on return,
// which the next frame's background fill and draw_HUD rely on.
void blit_level(void);

// The two halves of blit_level: the blocks alone (quorlmap's pictures without
// a cursor), and the marker on the cursor's cell.
void draw_blocks(void);
void draw_cursor(void);

// Draws the HUD panel: bar, palette, labels and readouts. Text is drawn with
// a transparent background (textout_ex with -1), as text_mode(-1) set it on
// the original library; the current font must be the datafile's HUD font.
void draw_HUD(void);

// Notes the grid and the cursor as drawn, and returns whether they differ
// from what the last call noted (the first call: yes). Nothing else the frame
// shows can change, so while this says no, DBUF already holds the frame that
// drawing would make.
int take_view_change(void);

// The block type whose preview in the HUD's palette holds the pixel (px, py)
// of the frame, or 0 for none.
int palette_block_at(int px, int py);

#endif
