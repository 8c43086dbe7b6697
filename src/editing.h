// Keyboard editing: the thirteen latched keys. The frame loop calls do_move
// once a frame, and only there: it is the key latch's clock.
#ifndef QUORLED_EDITING_H
#define QUORLED_EDITING_H

extern unsigned char KEYON; // 1 while the key latch is closed
extern int KEYTIME;         // calls made with the latch closed

// Reads the keys once and makes at most one edit, move, load or save; a
// placement or erasure plays its sound when SND_SOUNDENABLE is set. After an
// action the latch ignores every editing key for the next five calls.
void do_move(void);

#endif
