// The X clipboard through Xlib.
//
// Why a connection of its own: Allegro 4's X driver takes every event of its
// connection with XNextEvent (in _xwin_private_handle_input, on its
// background thread every 10 ms and from the frame wait) and drops the types
// it does not know, SelectionRequest, SelectionNotify and SelectionClear
// among them, whatever window they are for: another program asking for a
// selection that Allegro's window owns never gets an answer (tried: xclip
// waits until it is killed). Taking these events out of the driver's queue
// first would race with its reads. On this connection only this module
// reads, on the frame loop's thread, so it needs neither the driver's lock
// nor its help. Its window is never mapped: it only owns and receives.
//
// Times: the selection is owned at CurrentTime, as xclip does, so TIMESTAMP
// and MULTIPLE are refused with the other targets; transfers in parts (INCR)
// are not made: a region's text is a few KiB.
#include "sys_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdlib.h>
#include <string.h>

enum {
    CLIPBOARD,
    TARGETS,
    UTF8_STRING,
    TEXT_PLAIN_UTF8,
    INCR,
    ANSWER_0, // where owners put their answers, by turns: a late
    ANSWER_1, // answer to the ask before cannot pass for this one's
    ATOM_COUNT
};
static const char *const ATOM_NAME[ATOM_COUNT] = {
    "CLIPBOARD", "TARGETS", "UTF8_STRING", "text/plain;charset=utf-8",
    "INCR",      "QUORLED_ANSWER_0", "QUORLED_ANSWER_1"};

static Display *dpy;
static Window win;
static Atom atom[ATOM_COUNT];

static char *offered; // the text while owned
static long offered_size;
static int owned;

static int asking;
static int answer_at = ANSWER_1; // the last ask's; the first takes ANSWER_0
static long long ask_until_ms;

static int answer = SYS_CLIPBOARD_NOTHING; // taken, for the next poll to give
static unsigned char *answer_text;
static long answer_size;
static unsigned char *given_text; // what the last poll gave, freed by the next call

static int (*their_errors)(Display *, XErrorEvent *);

// A program that asked and closed its window before the answer makes the
// answer fail with BadWindow: that is its loss, not a reason to end (Xlib's
// default handler would exit). Errors of other connections go on as before.
static int on_x_error(Display *d, XErrorEvent *e)
{
    if (d == dpy)
        return 0;
    return their_errors(d, e);
}

int sys_clipboard_open(const char *display_name)
{
    if (dpy)
        return 1;
    if (!display_name)
        return 0;
    Display *d = XOpenDisplay(display_name);
    if (!d)
        return 0;
    dpy = d;
    if (!their_errors)
        their_errors = XSetErrorHandler(on_x_error);
    XInternAtoms(dpy, (char **)ATOM_NAME, ATOM_COUNT, False, atom);
    win = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent,
                        0, NULL);
    return 1;
}

static void forget_given(void)
{
    if (given_text)
        XFree(given_text);
    given_text = NULL;
}

static void forget_offer(void)
{
    free(offered);
    offered = NULL;
    offered_size = 0;
    owned = 0;
}

void sys_clipboard_close(void)
{
    if (!dpy)
        return;
    forget_given();
    if (answer_text)
        XFree(answer_text);
    answer_text = NULL;
    answer = SYS_CLIPBOARD_NOTHING;
    forget_offer();
    asking = 0;
    XCloseDisplay(dpy); // still dpy, so that its errors stay ours
    dpy = NULL;
}

int sys_clipboard_fd(void)
{
    return dpy ? ConnectionNumber(dpy) : -1;
}

// The most bytes one property change may carry, with room for the request.
static long most_in_one_request(void)
{
    long units = XExtendedMaxRequestSize(dpy);
    if (units == 0)
        units = XMaxRequestSize(dpy);
    return units * 4 - 64;
}

int sys_clipboard_offer(const char *text, long size)
{
    if (!dpy || size < 0 || size > most_in_one_request())
        return 0;
    char *copy = (char *)malloc(size > 0 ? size : 1);
    if (!copy)
        return 0;
    memcpy(copy, text, size);
    forget_offer();
    offered = copy;
    offered_size = size;
    XSetSelectionOwner(dpy, atom[CLIPBOARD], win, CurrentTime);
    owned = XGetSelectionOwner(dpy, atom[CLIPBOARD]) == win;
    if (!owned)
        forget_offer();
    return owned;
}

// Puts the answer to a request into the requestor's property and tells it;
// a refusal is a notice with no property, as the protocol has it.
static void answer_request(const XSelectionRequestEvent *q)
{
    XSelectionEvent n;
    memset(&n, 0, sizeof n);
    n.type = SelectionNotify;
    n.display = dpy;
    n.requestor = q->requestor;
    n.selection = q->selection;
    n.target = q->target;
    n.time = q->time;
    n.property = None;
    Atom into = q->property != None ? q->property : q->target; // an obsolete client's way
    if (owned && q->selection == atom[CLIPBOARD] && q->owner == win) {
        if (q->target == atom[TARGETS]) {
            Atom list[] = {atom[TARGETS], atom[UTF8_STRING], atom[TEXT_PLAIN_UTF8]};
            XChangeProperty(dpy, q->requestor, into, XA_ATOM, 32, PropModeReplace,
                            (unsigned char *)list, 3);
            n.property = into;
        } else if (q->target == atom[UTF8_STRING] || q->target == atom[TEXT_PLAIN_UTF8]) {
            XChangeProperty(dpy, q->requestor, into, q->target, 8, PropModeReplace,
                            (unsigned char *)offered, (int)offered_size);
            n.property = into;
        }
    }
    XSendEvent(dpy, q->requestor, False, NoEventMask, (XEvent *)&n);
}

static void set_answer(int what, unsigned char *text, long size)
{
    asking = 0;
    answer = what;
    answer_text = text;
    answer_size = size;
}

// Some owners answer any target with what they hold, a picture too; an old
// one may call ASCII text STRING, which the reader takes as UTF-8 (and
// refuses should it hold Latin-1 letters, which no region has).
static int is_text(Atom type)
{
    return type == atom[UTF8_STRING] || type == atom[TEXT_PLAIN_UTF8] || type == XA_STRING;
}

// The owner's answer to our ask: its text, read from our window's property
// and then deleted, as the requestor must.
static void take_answer(const XSelectionEvent *n)
{
    if (!asking || n->requestor != win || n->selection != atom[CLIPBOARD])
        return;
    if (n->property != None && n->property != atom[answer_at])
        return;
    if (n->property == None) {
        set_answer(SYS_CLIPBOARD_NO_TEXT, NULL, 0);
        return;
    }
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    if (XGetWindowProperty(dpy, win, n->property, 0, SYS_CLIPBOARD_MOST_BYTES / 4, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success) {
        set_answer(SYS_CLIPBOARD_NO_TEXT, NULL, 0);
        return;
    }
    // Deleting an INCR property would start the transfer in parts: left.
    if (type != atom[INCR])
        XDeleteProperty(dpy, win, n->property);
    int what = type == atom[INCR] || after > 0 ? SYS_CLIPBOARD_TOO_LARGE
               : format == 8 && is_text(type)  ? SYS_CLIPBOARD_TEXT
                                               : SYS_CLIPBOARD_NO_TEXT;
    if (what != SYS_CLIPBOARD_TEXT && data) {
        XFree(data);
        data = NULL;
    }
    set_answer(what, data, what == SYS_CLIPBOARD_TEXT ? (long)count : 0);
}

// Every event that came, without waiting for any.
static void take_events(void)
{
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == SelectionRequest)
            answer_request(&e.xselectionrequest);
        else if (e.type == SelectionNotify)
            take_answer(&e.xselection);
        else if (e.type == SelectionClear && e.xselectionclear.selection == atom[CLIPBOARD] &&
                 XGetSelectionOwner(dpy, atom[CLIPBOARD]) != win)
            forget_offer(); // a clear of an ownership taken back since is no loss
    }
    XFlush(dpy);
}

int sys_clipboard_ask(long long now_ms)
{
    if (!dpy)
        return SYS_CLIPBOARD_CLOSED;
    forget_given();
    take_events(); // a program that took the clipboard meanwhile counts
    if (owned)
        return SYS_CLIPBOARD_OURS;
    if (asking)
        return SYS_CLIPBOARD_ASKED;
    if (XGetSelectionOwner(dpy, atom[CLIPBOARD]) == None)
        return SYS_CLIPBOARD_EMPTY;
    answer_at = answer_at == ANSWER_0 ? ANSWER_1 : ANSWER_0;
    XConvertSelection(dpy, atom[CLIPBOARD], atom[UTF8_STRING], atom[answer_at], win,
                      CurrentTime);
    XFlush(dpy);
    asking = 1;
    ask_until_ms = now_ms + SYS_CLIPBOARD_ANSWER_MS;
    return SYS_CLIPBOARD_ASKED;
}

int sys_clipboard_poll(long long now_ms, const char **text, long *size)
{
    if (!dpy)
        return SYS_CLIPBOARD_NOTHING;
    forget_given();
    take_events();
    if (answer == SYS_CLIPBOARD_NOTHING && asking && now_ms >= ask_until_ms)
        set_answer(SYS_CLIPBOARD_NO_ANSWER, NULL, 0);
    int got = answer;
    *text = answer_text ? (const char *)answer_text : ""; // an empty property has no bytes
    *size = answer_size;
    given_text = answer_text;
    answer = SYS_CLIPBOARD_NOTHING;
    answer_text = NULL;
    answer_size = 0;
    return got;
}
