// quorlmap check: the findings load_level's observer reports for a map file,
// collected in file order and put in words.
#ifndef QUORLED_LEVEL_CHECK_H
#define QUORLED_LEVEL_CHECK_H

#include "level.h"

struct finding_list {
    struct level_finding *item;
    int count, room;
};

// Reads path as L does onto an empty grid and lists every finding, sorted by
// line and column. Returns LOAD_ERROR (0 when the file was read).
int check_level_file(const char *path, struct finding_list *list);

void free_findings(struct finding_list *list);

// One finding in words, without its place: what the editor makes of it.
void describe_finding(const struct level_finding *f, char *out, int size);

#endif
