// The keys: the latched keys that edit, move, load and save, which do_move
// reads while they are held, and the keys that act once for each press
// (F11, F1, [ and ]), counted as they go down. The frame loop calls do_move once a
// frame, and only there: it is the key latch's clock.
#ifndef QUORLED_EDITING_H
#define QUORLED_EDITING_H

#include "region.h"

extern unsigned char KEYON; // 1 while the key latch is closed
extern int KEYTIME;         // calls made with the latch closed

extern int BRUSH; // the block type the left button and F put down, 0..6; 1 at start

// The rectangle a move with Shift or a Shift drag selected, from its anchor
// to the cursor; off at start.
extern struct selection SEL;

// Reads the keys once and makes at most one edit, move, load or save; a
// placement or erasure plays its sound when SND_SOUNDENABLE is set; a load or
// a save says on the message line what it did. After an action the latch
// ignores every editing key for the next five calls.
void do_move(void);

// Turns on the keys beyond the original thirteen (the arrows, Backspace, 1
// to 6, L and S), tested after them in each do_move and under the same
// latch: Z undoes the last change of the grid, Y (or Shift+Z) redoes it, R
// restores the recovery copy, F fills from the cursor with the brush (with
// the place sound), Home and End move the cursor to column 0 and 63, Page Up
// and Page Down to row 0 and 39, P makes the block under the cursor the
// brush; C copies the selection (or the cursor's cell) to the clipboard, X
// cuts it, V pastes at the cursor, Delete empties the selection (without
// one, the cursor's cell, as Backspace), F fills it and O outlines it with
// the brush. Every cursor move held with Shift extends the selection, one
// without ends it, as V does. Until this is called, and again after
// disable_extra_keys, do_move knows those thirteen alone.
void enable_extra_keys(void);
void disable_extra_keys(void);

// Whether either Shift key is held, read by its place as every key is.
int shift_held(void);

// Once a frame, as an undo step of its own: answers the programs that ask
// for the clipboard's text, and ends a paste that waited for another
// program: pasted at V's cell (with the place sound) or refused, and said.
void land_clipboard_answer(void);

// Makes BRUSH the block of a digit key 1..6 just pressed; once a frame,
// outside the latch, so a press always picks, whatever else it does.
void pick_brush(void);

// Makes the block a cell holds the brush, the empty cell for 0 or a value
// that is no block type (it looks empty), and says so on the message line.
void brush_from_cell(signed char value);

// Gives the brush type to the cell at (column, row) and every cell joined to
// it through its four neighbours that held the same value as it.
void flood_fill(int column, int row, int type);

// Plays the place sound for a block type 1..6, the erase sound for 0.
void play_edit_sound(int type);

// -------------------------------------------------- keys once for each press

// Starts counting presses: Allegro's input thread reports each key going
// down, and a key going down wakes the frame's wait (sys_wake), so that the
// frame that reads it comes at once. A repeat of a held key and a release
// are no press. Counted as they come, a tap shorter than a frame acts too.
void count_key_presses(void);

// Presses of any key so far.
int key_presses(void);

// Whether Esc or Enter (of either kind) is held, or has gone down since the
// counting began: the title's keys, which a tap too short for a look at
// key[] ends all the same.
int title_key_down(void);

// Whether F11 was pressed since the last press this took, and takes it: one
// press in each call, so that two presses in a frame act in two frames. F11 and F1
// are no editing keys: the latch neither waits for them nor counts them.
int take_fullscreen_press(void);

// F1: shows or hides the help (help.h), once for each press.
void do_help_key(void);

// [ and ]: the previous and the next level of the set (walk_level_set), once
// for each press, outside the frame's undo step: a step that spanned the
// change would take the grid back to the other level's. A mouse stroke, one
// step until its button is released, finishes first.
void do_level_set_keys(void);

// Forgets the presses of [ and ] so far: the title's are none.
void forget_level_set_presses(void);

// After a change of mode: the new window starts with every key up in
// Allegro's eyes, though the user may hold one still. It goes on acting, and
// its release and its repeats are no new press.
void keep_held_keys(void);

// Once a frame: for half a second after keep_held_keys, marks again the keys
// the X server still holds, since the new window's focus events (on which
// Allegro lets go of every key) may come after the switch, late where a
// window manager gives the focus.
void keep_held_keys_a_while(long long now_ms);

#endif
