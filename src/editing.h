// Keyboard editing: the thirteen latched keys.
#ifndef QUORLED_EDITING_H
#define QUORLED_EDITING_H

extern unsigned char KEYON; // 1 while the key latch is closed
extern int KEYTIME;         // calls made with the latch closed

// Reads the keys once and makes at most one edit, move, load or save.
void do_move(void);

#endif
