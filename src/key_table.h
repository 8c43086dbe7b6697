// Every key and mouse action of the editor, one row for each. The help that F1
// shows, the Keys part of quorled --help and the README's tables are all made
// from this one table, so that none can tell another story.
#ifndef QUORLED_KEY_TABLE_H
#define QUORLED_KEY_TABLE_H

#include <stdio.h>

enum key_section { KEYS_KEYBOARD, KEYS_MOUSE, KEY_SECTIONS };

struct key_row {
    int section;        // enum key_section
    const char *keys;   // "Home, End"
    const char *action; // "move the cursor to column 0, column 63"
};

extern const struct key_row KEY_TABLE[];
extern const int KEY_TABLE_ROWS;

// "Keys" or "Mouse".
const char *key_section_name(int section);

// The table as --help prints it: each section's name, then its rows, the
// actions in a column.
void put_key_help(FILE *out);

#endif
