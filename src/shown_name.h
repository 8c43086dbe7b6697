// File names as the programs' lines show them: never a raw control
// character, which would end the line, forge another (a CI runner takes
// "::" lines on either stream as commands) or steer a terminal.
#ifndef QUORLED_SHOWN_NAME_H
#define QUORLED_SHOWN_NAME_H

#include <stddef.h>

enum name_style {
    NAME_PLAIN,  // each control character as GNU tools show it (\n, \t, \033)
    NAME_GITHUB, // as a workflow command's property: %, CR, LF, ':' and ',' as
                 // GitHub escapes them (%0A), any other control character too
};

// Every name shown from now on in style s (quorlmap check --format github).
void show_names_as(enum name_style s);

// name in the style set, in one of a few buffers the following calls reuse
// (a line may show four names); a name too long for one ends in "...".
const char *shown_name(const char *name);

// name in style s into out, cut to size bytes (ending in "..." when cut)
// and ended by a zero; returns the length of the whole shown name.
size_t quote_name(char *out, size_t size, const char *name, enum name_style s);

#endif
