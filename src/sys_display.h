// The X connection: frames copied to the screen handed on to the server, the
// frame's wait that takes the server's input events as soon as they come,
// and a lost connection.
#ifndef QUORLED_SYS_DISPLAY_H
#define QUORLED_SYS_DISPLAY_H

// Sends what was copied to the screen to the X server now and waits until it
// has it; without this, the copy waits in Xlib's buffer for the library's
// background thread, up to 10 ms. Harmless without a display.
void sys_flush_screen(void);

// The name of the X display the editor's window is on, for another
// connection to the same server (sys_clipboard_open); NULL without one.
const char *sys_x_display_name(void);

// The frame's wait (sys_wait_tick_watching, sys_timer.h) with the X events
// handed to Allegro's keyboard and mouse on this thread as they come, rather
// than at the library's next 10 ms look: a key that goes down during the
// wait is read in the frame it wakes. Events already in Xlib's queue (read
// there by a reply the last frame waited for), where no look at the
// connection's descriptor would see them, are taken first.
void sys_wait_frame(void);

// When the X connection is lost, on whichever thread finds it: runs
// last_words, prints one line and ends the process with status 1 at once.
// Xlib's own handler exits through the exit handlers, and Allegro's, which
// waits for the X lock that the failed call holds, never returns.
void sys_on_lost_display(void (*last_words)(void));

#endif
