// A run's inputs by identity (device and inode, links followed), so that a
// run refuses to write over a file it reads however the two are spelled:
// "./lv.map" and "lv.map", a symbolic or a hard link.
#ifndef QUORLED_INPUT_IDS_H
#define QUORLED_INPUT_IDS_H

struct input_ids;

// The identities of the n files named in paths, each looked at once; "-"
// and a name with nothing there have none. NULL when memory ran out.
struct input_ids *input_ids_of(char *const *paths, int n);

// The index in paths of an input that output is, or -1: with follow its
// links are followed (the file a write through it changes), else the name
// itself is taken (a write that replaces a link). Nothing there yet is no
// input.
int input_named_by(const struct input_ids *ids, const char *output, int follow);

void free_input_ids(struct input_ids *ids);

#endif
