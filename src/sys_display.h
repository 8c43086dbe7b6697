// The X connection: frames copied to the screen handed on to the server, and
// the server's input events taken as soon as they come.
#ifndef QUORLED_SYS_DISPLAY_H
#define QUORLED_SYS_DISPLAY_H

// Sends what was copied to the screen to the X server now and waits until it
// has it; without this, the copy waits in Xlib's buffer for the library's
// background thread, up to 10 ms. Harmless without a display.
void sys_flush_screen(void);

// The X connection's descriptor, readable when the server has sent events;
// -1 without a display.
int sys_x_input_fd(void);

// The name of the X display the editor's window is on, for another
// connection to the same server (sys_clipboard_open); NULL without one.
const char *sys_x_display_name(void);

// Hands the X events that have come to Allegro's keyboard and mouse now, on
// this thread, rather than at the library's next 10 ms look. The library's
// handler makes a round trip to the server first.
void sys_take_x_input(void);

// As sys_take_x_input, but only when events already wait in Xlib's queue
// (read there by a reply the frame waited for), where no look at the
// connection's descriptor would see them; else it costs nothing.
void sys_take_queued_x_input(void);

// When the X connection is lost, on whichever thread finds it: runs
// last_words, prints one line and ends the process with status 1 at once.
// Xlib's own handler exits through the exit handlers, and Allegro's, which
// waits for the X lock that the failed call holds, never returns.
void sys_on_lost_display(void (*last_words)(void));

#endif
