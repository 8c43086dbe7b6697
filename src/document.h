// The level being edited as a document: whether the grid holds edits that
// its file lacks, the recovery copy that keeps them (as an editor's auto-save
// file does) and the window title that tells both.
#ifndef QUORLED_DOCUMENT_H
#define QUORLED_DOCUMENT_H

// Names the recovery copy, FILENAME with ".unsaved", and notes a copy an
// earlier session left there. Call once FILENAME is set (again: another
// document, as the tests do).
void open_document(void);

// Whether the grid differs from the grid at the last L or S, or at start.
int grid_modified(void);

// "Quorl Editor - NAME", with " *" while the grid is modified and a note
// while an earlier session's recovery copy waits for R.
const char *document_title(void);

// Once a frame: writes the recovery copy when it is due, removes it once the
// grid equals the file again, and reports a copy that cannot be written
// (once). Returns 1 when the title has changed since the last call.
int update_document(void);

// Writes the recovery copy now if it lags behind the grid, and waits until
// it is on disk: every way out calls it. Safe to call more than once.
void keep_unsaved_edits(void);

// Loads the recovery copy into the grid as L loads the level file; 0 when
// there is none.
int restore_unsaved_edits(void);

// Whether the copy is due: it has lagged behind the grid since lags_since_ms
// (-1: it does not) for 1.5 s. So a change is kept within 2 s, and the copy
// is written at most once in 1.5 s however fast the grid changes.
int recovery_due(long long now_ms, long long lags_since_ms);

#endif
