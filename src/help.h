// F1's help: every key and mouse action of the key table, over the picture
// on the screen (an overlay part), never in DBUF. A picture, not a mode: the
// keys act as ever while it shows.
#ifndef QUORLED_HELP_H
#define QUORLED_HELP_H

// Shows the help, or hides it when it shows.
void toggle_help(void);

// Whether the help shows.
int help_shown(void);

#endif
