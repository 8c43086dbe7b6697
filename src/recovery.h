// The recovery copies of a level file NAME: NAME.unsaved, then
// NAME.unsaved.2 to NAME.unsaved.99. As vim's swap files, a copy belongs to
// the session that holds it (an exclusive flock, which a kill drops): one
// no running session holds is an earlier session's and waits for R; one
// another session holds is left alone. This session's own copy takes the
// first name nothing has. It is kept here from the grid the frame loop
// publishes, so that any thread can bring it up to date on the way out.
#ifndef QUORLED_RECOVERY_H
#define QUORLED_RECOVERY_H

#include <limits.h>
#include <stddef.h>

#include "level.h"

#define COPY_ENDING ".unsaved"
#define COPIES_MAX 99

// The longest name a level file may have (its last part, in bytes) so that
// every copy name beside it fits NAME_MAX (255): 244, 255 less ".unsaved.99".
#define LEVEL_NAME_MAX (NAME_MAX - (int)(sizeof COPY_ENDING ".99" - 1))

// The name of copy n (1 to COPIES_MAX) of the level file level into out;
// 0 when n is out of range or the name does not fit size.
int copy_name(char *out, size_t size, const char *level, int n);

// What the copy names beside the level kept hold, this session's own copy
// left out.
struct copies {
    int earlier;   // copies no running session holds: earlier sessions' edits
    int newest;    // the number of the newest of them (modification time), 0: none
    int elsewhere; // copies another running session holds
};
void find_copies(struct copies *found);

// Whether the copy is due: it has lagged behind the grid since lags_since_ms
// (-1: it does not) for 1.5 s. So a change is kept within 2 s, and the copy
// is written at most once in 1.5 s however fast the grid changes.
int recovery_due(long long now_ms, long long lags_since_ms);

// Begins keeping the copy of the level file level, after ending any other
// (recovery_close): this session has no copy of it yet.
void recovery_open(const char *level);

// Brings the copy up to date and lets it go: it stays on disk for a later
// session. Safe when none is kept.
void recovery_close(void);

// The grid the copy is to hold, LEVEL's rows, and whether it differs from
// the level file (else this session's copy goes): on the frame loop, after
// each frame's edits. Cheap when nothing changed.
void recovery_publish(const signed char (*grid)[LEVEL_ROW_BYTES], int modified);

// Once a frame on the frame loop: writes the copy when it is due (again at
// the next due time after a failure), removes it once the grid is the
// file's, and takes in what the writer did. A failure that follows a write
// that worked (or the first) is told on stderr, and its words copied into
// told for the message line: returns 1 then, else 0.
int recovery_follow(long long now_ms, char *told, size_t size);

// Brings the copy up to date now, from the grid last published, and waits
// until it is on disk; rewrites it when the file no longer holds what was
// last written there. Any thread, any number of times: every way out.
void recovery_keep(void);

// Whether the copy on disk holds the grid last published, or none is
// wanted: after recovery_keep, whether a way out now loses nothing. 0 with
// the words of the failure in why, which recovery_follow then hands on no
// more: the caller says them.
int recovery_kept(char *why, size_t size);

// R: takes the newest earlier copy (one no session holds, now locked by
// this one), its name in path. 0 when there is none. Then either
// recovery_adopt_taken or recovery_release_taken.
int recovery_take_newest(char *path, size_t size);

// Makes the copy taken this session's, followed from now on as one written
// here; this session's own copy until then is removed (its grid is one undo
// away).
void recovery_adopt_taken(void);

// Lets the copy taken go again, as it was.
void recovery_release_taken(void);

// The number of this session's copy on disk, 0 for none.
int recovery_own_number(void);

#endif
