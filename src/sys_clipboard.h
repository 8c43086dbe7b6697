// The desktop's clipboard: the X CLIPBOARD selection, offered as UTF-8 text
// and asked for, on an X connection of this module's own. Nothing here
// waits for another program: an answer is taken by a later poll. Every call
// from one thread (the frame loop's). Without a display every call does
// nothing and says so by its result.
#ifndef QUORLED_SYS_CLIPBOARD_H
#define QUORLED_SYS_CLIPBOARD_H

// How long an asked owner has to answer.
#define SYS_CLIPBOARD_ANSWER_MS 1000

// The most bytes taken from another program: more is SYS_CLIPBOARD_TOO_LARGE.
#define SYS_CLIPBOARD_MOST_BYTES (1L << 20)

// Connects to the X display of that name (the editor's: sys_x_display_name).
// Returns 1 when open (or already), 0 for a null name or a display that
// cannot be reached.
int sys_clipboard_open(const char *display_name);

// Disconnects; a text still offered is gone from the clipboard then: it is
// not handed to a clipboard manager, as most X programs do not.
void sys_clipboard_close(void);

// The connection's descriptor, readable when events came; -1 when closed.
int sys_clipboard_fd(void);

// Owns the clipboard with a copy of the text, answering the programs that
// ask until another takes it. Returns 1 when owned, 0 when closed or refused.
int sys_clipboard_offer(const char *text, long size);

// What sys_clipboard_ask found.
enum sys_clipboard_asked {
    SYS_CLIPBOARD_CLOSED, // no display: use the editor's own copy
    SYS_CLIPBOARD_OURS,   // the text offered here is still the clipboard's
    SYS_CLIPBOARD_EMPTY,  // no program owns the clipboard
    SYS_CLIPBOARD_ASKED,  // its owner was asked: a poll takes the answer
};

// Asks for the clipboard's text unless it is this module's own (told with no
// round trip to another program) or no one's. An ask still waiting is left
// to run. It waits for the X server's reply to one request at most, never
// for the owner. now_ms: sys_now_ms().
int sys_clipboard_ask(long long now_ms);

// What a poll took.
enum sys_clipboard_answer {
    SYS_CLIPBOARD_NOTHING,   // no answer ended this time
    SYS_CLIPBOARD_TEXT,      // the owner's text, in *text and *size
    SYS_CLIPBOARD_NO_TEXT,   // the owner has no UTF-8 text
    SYS_CLIPBOARD_TOO_LARGE, // over SYS_CLIPBOARD_MOST_BYTES, or sent in parts
    SYS_CLIPBOARD_NO_ANSWER, // SYS_CLIPBOARD_ANSWER_MS passed without one
};

// Once a frame: answers the programs asking for the text offered, notes a
// program that took the clipboard, and takes an ask's answer or its end.
// *text (NUL ended) stays valid until the next call into this module.
int sys_clipboard_poll(long long now_ms, const char **text, long *size);

#endif
