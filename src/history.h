// Undo and redo of the grid. A step is whatever the grid's bytes became
// between a mark and the commit after it (a placed block, a load, a mouse
// stroke), kept as the runs of bytes that changed, so a placed block costs a
// few bytes and no step more than about a grid (2.7 KB). The history holds
// the newest steps that fit in its bound; older ones are dropped.
#ifndef QUORLED_HISTORY_H
#define QUORLED_HISTORY_H

#include <stddef.h>

// The history's bound in bytes: some 24,000 whole-grid fills or a million
// placed blocks (a day of them at the key latch's pace), and little beside
// a desktop's memory.
#define HISTORY_LIMIT ((size_t)64 << 20)

// Remembers the grid as it stands: the start of a step. Does nothing while
// a step is held open.
void history_mark(void);

// Makes the grid's changes since the mark one step (none: no step) and drops
// the steps that were undone. Does nothing while a step is held open. When
// the steps would pass the bound the oldest are dropped, and the first time
// since the history began or was cleared it says so (the message line and
// stderr).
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

// Forgets every step (the tests; a history that could not grow; another
// document).
void history_clear(void);

// Sets the bound (HISTORY_LIMIT at start); the tests set a small one. The
// newest step is kept whatever its size.
void history_set_limit(size_t bytes);

// The memory the steps take now, in bytes, what malloc keeps beside them
// included (as near as can be told from outside it).
size_t history_bytes(void);

#endif
