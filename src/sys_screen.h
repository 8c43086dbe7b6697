// Screen output: hands the frames copied to the screen on to the X server.
#ifndef QUORLED_SYS_SCREEN_H
#define QUORLED_SYS_SCREEN_H

// Sends what was copied to the screen to the X server now and waits until it
// has it; without this, the copy waits in Xlib's buffer for the library's
// background thread, up to 10 ms. Harmless without a display.
void sys_flush_screen(void);

#endif
