// The editor's clipboard: the region C or X took, kept here and offered on
// the desktop's clipboard as its text. V pastes the desktop's text when
// another program owns it, else the region kept here; without an X
// clipboard (closed, no owner, a failure) C, X and V work inside the editor.
// The desktop's side is sys_clipboard, opened and closed by the caller.
#ifndef QUORLED_CLIPBOARD_H
#define QUORLED_CLIPBOARD_H

#include "region.h"

// What an action did, for the caller's sound, undo step and message line.
struct clip_outcome {
    int changed;       // cells of the grid it changed
    char message[112]; // "copied 12 x 5", "pasted 12 x 5 at 30, 8", ...
};

// Copies the rectangle's cells to the clipboard.
struct clip_outcome clipboard_copy(struct cell_rect r);

// Copies the rectangle's cells to the clipboard, then empties them.
struct clip_outcome clipboard_cut(struct cell_rect r);

// Pastes with the top-left cell at (column, row). Returns 1 when done at once
// (*out filled); 0 when another program's answer is awaited, to be pasted
// at that cell by the clipboard_tick that takes it. now_ms: sys_now_ms().
int clipboard_paste(int column, int row, long long now_ms, struct clip_outcome *out);

// Whether a paste awaits another program's answer.
int clipboard_waiting(void);

// Once a frame, in the step that may change the grid: answers the programs
// asking for our text, and ends an awaited paste: its text pasted, or
// refused, or no answer within a second (the grid left as it was). Returns
// 1 when a paste ended (*out filled).
int clipboard_tick(long long now_ms, struct clip_outcome *out);

#endif
