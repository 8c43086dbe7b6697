// The mouse: the left button paints the brush into the level, the right one
// empties cells (either ends the selection), a left drag with Shift held
// selects the cells from the press to the release, the middle one makes the
// block under it the brush, a click on a block of the HUD's palette picks
// the brush, and over the level the pointer shows the brush. Positions on
// the screen are read through the picture's origin and scale; nothing is
// drawn into DBUF.
#ifndef QUORLED_MOUSE_H
#define QUORLED_MOUSE_H

// Installs the mouse, or says nothing when there is none: the keys do
// everything the mouse does. Call after start_video.
void start_mouse(void);

// Before a change of mode: ends a stroke, takes the pointer off the screen.
void hide_pointer_ending_stroke(void);

// Makes the pointers for the screen's mode and shows the one that fits; call
// after every change of mode.
void show_pointer_on_screen(void);

// Takes the presses, moves and releases since the last call, in their
// order: a stroke moves the cursor along and puts its block into every cell
// the pointer crosses, as one undo step with one sound; a Shift drag moves
// the cursor along and paints nothing.
void do_mouse(void);

// The buttons pressed so far, counted as do_mouse takes them.
int mouse_presses(void);

// Shows the pointer that fits where it is: the brush over the level, the
// arrow elsewhere.
void update_pointer(void);

// The cells from (c1, r1) to (c2, r2) on a line with no gaps, both ends
// included, each given to visit in order (Bresenham's line).
void cells_on_line(int c1, int r1, int c2, int r2, void (*visit)(int c, int r));

#endif
