// A level set: the numbered level files of one folder (level001.map,
// level002.map ...), and [ and ], which open the level before or after the
// one being edited in place of it.
#ifndef QUORLED_LEVEL_SET_H
#define QUORLED_LEVEL_SET_H

#include <stddef.h>

enum set_name {
    SET_NAMED,       // the name is in out
    SET_NO_NUMBER,   // the file's own name has no digits
    SET_NONE_BEFORE, // its number is 0: there is no previous
    SET_TOO_LONG,    // the name would pass LEVEL_NAME_MAX, the path LEVEL_PATH_MAX or size
};

// The path of the level step away from path in its set (1: the next, -1:
// the previous) into out: the same folder, the last run of digits of the
// file's own name one higher or lower, zero-padded to the run's width
// (level010.map, level009.map), wider only when the number needs it
// (level999.map, level1000.map). keep_width 0 drops the padding a previous
// gains when the run had none (castle10.map, castle9.map). An enum set_name.
int level_in_set(const char *path, int step, int keep_width, char *out, size_t size);

// The file [ or ] opens from path: level_in_set's padded name, or for a
// previous the unpadded one when only that file is there, so that ] and then
// [ come back to castle9.map from castle10.map.
int level_beside(const char *path, int step, char *out, size_t size);

// [ (step -1) or ] (step 1) pressed at now_ms (sys_now_ms): opens that level
// of the set as a LEVEL named is opened at start, with a history of its own,
// the one left closed with its recovery copy up to date. With unsaved edits
// the first press only says what a second one within 3 s does; a level that
// cannot be named or opened is said on the message line, and nothing
// changes. Call between frames, never while an undo step is open.
void walk_level_set(int step, long long now_ms);

#endif
