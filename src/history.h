// Undo and redo of the grid. A step is whatever the grid's bytes became
// between a mark and the commit after it (a placed block, a load, a mouse
// stroke), kept as the bytes that changed, so a load costs one grid and a
// placed block a few bytes. The history holds the whole session.
#ifndef QUORLED_HISTORY_H
#define QUORLED_HISTORY_H

// Remembers the grid as it stands: the start of a step. Does nothing while
// a step is held open.
void history_mark(void);

// Makes the grid's changes since the mark one step (none: no step) and drops
// the steps that were undone. Does nothing while a step is held open.
void history_commit(void);

// Opens a step that lasts until history_release, through any marks and
// commits between (a mouse stroke, with the keys acting during it).
void history_hold(void);

// Ends the held step: commits it.
void history_release(void);

// Whether a step is held open.
int history_held(void);

// Puts the grid back as it was before the last step / after the next undone
// one; 0 when there is none. The grid's mark follows, so the commit after
// makes no step of it.
int history_undo(void);
int history_redo(void);

// Forgets every step (the tests; a history that could not grow).
void history_clear(void);

#endif
