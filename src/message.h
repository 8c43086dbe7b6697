// The message line: one line of text over the picture on the screen that
// says what the editor just did (saved, failed, loaded, restored...), gone
// a few seconds later. It is never drawn into DBUF, so no screenshot holds it.
#ifndef QUORLED_MESSAGE_H
#define QUORLED_MESSAGE_H

// Shows the text for about 3 s, replacing any older message.
void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Shows the text until the grid next changes or a newer message replaces it:
// news the user must not miss because it came while they looked elsewhere.
void say_until_edit(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Shows the text for about 3 s, or until message_user_acted: a hint for a
// user who does not know what to do, which has done its work once they act.
void say_until_input(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The user pressed a key or a mouse button: ends a say_until_input message.
void message_user_acted(void);

// The frames begin: a timed message said before them (at start, while the
// title showed) gets its whole time from now, so the title cannot use it up.
void message_start_clock(long long now_ms);

// The message shown now, "" for none.
const char *message_text(void);

// Once a frame: the clock (sys_now_ms) and whether the grid changed in this
// frame. Ends a message whose time is up or that waited for an edit.
// Returns 1 when the text shown has changed since the last call.
int message_tick(long long now_ms, int grid_changed);

#endif
