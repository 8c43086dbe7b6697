// The level being edited as a document: the level file it was opened from,
// whether the grid holds edits that file lacks, the recovery copy that keeps
// them (recovery.h), what the editor says on opening, saving and restoring
// it, and the window title.
#ifndef QUORLED_DOCUMENT_H
#define QUORLED_DOCUMENT_H

#include "recovery.h"

// Opens FILENAME as the document, after closing the one open: the level
// file is held (a shared lock) while it is open, so that another editor can
// tell, and the recovery copies beside it are looked at. The file is not
// read: the grid is kept as it stands (empty at start), and a level file
// that holds blocks is told as not loaded. The message line says what was
// found: an earlier session's copy, another editor on the level (on stderr
// too).
void open_document_keeping_grid(void);

// open_document_keeping_grid, with the level file read into the grid as L
// reads it, as the grid the file holds, and "loaded NAME" said (or that a
// missing file is a new level). No undo step as long as no history mark is
// open: at start; later, the caller clears the history.
void open_loaded_document(void);

// Ends the document: its copy brought up to date and left on disk for a
// later session, its locks let go. Safe when none is open.
void close_document(void);

// Whether the grid differs from the grid at the last L or S, or at start.
int grid_modified(void);

// "Quorl Editor - NAME", with " *" while the grid is modified and a note
// while an earlier session's recovery copy waits for R.
const char *document_title(void);

// Hands the grid as it stands to the copy's keeper: after each frame's
// edits, so that a way out on another thread has them.
void publish_grid(void);

// Once a frame: publishes the grid, writes the recovery copy when it is due,
// removes it once the grid equals the file again, and tells a copy that
// cannot be written.
void tend_recovery_copy(void);

// Notes the title and returns whether it differs from the one the last call
// noted (the first call: yes), for the window to show the new one.
int take_title_change(void);

// S: save_level, the level file's lock moved to the new file without a gap,
// and the message says so, and that an earlier session's copy is still there.
void save_document(void);

// Writes the recovery copy now if it lags behind the grid, and waits until
// it is on disk: every way out on the frame loop's thread calls it. Safe to
// call more than once.
void keep_unsaved_edits(void);

// keep_unsaved_edits from the grid last published, for a way out on another
// thread (a lost X connection), which must not read the grid.
void keep_published_edits(void);

// Brings the recovery copy up to date now, as a way out does, and says
// whether closing the document would lose nothing: the grid is the file's,
// or the copy holds it. 0 with the reason in why (for the message line).
int keep_edits_for_closing(char *why, size_t size);

// R: loads the newest earlier session's copy into the grid as L loads the
// level file, and makes it this session's; 0 when there is none.
int restore_unsaved_edits(void);

#endif
