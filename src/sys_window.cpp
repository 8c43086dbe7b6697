// The window below Allegro's X driver.
//
// Allegro 4.4 makes one managed window at allegro_init (_xwin.wm_window, with
// the drawing window inside) and keeps it through every mode: a mode set
// unmaps it, puts its defaults on it again and maps it; its own full screen
// shows the drawing window in a new override-redirect window instead, which
// no window manager sees. Its defaults are the class of
// xwin_set_window_name ("allegro", "Allegro" unless told before the window
// is made: the call itself names only the drawing window), the title that
// set_window_title stores as Latin-1 with '^' for everything past U+00FF,
// and WM_HINTS' icon made from the XPM in allegro_icon. What desktops read
// besides (_NET_WM_ICON, _NET_WM_PID, WM_CLIENT_MACHINE, _NET_WM_NAME) it
// never sets: this module puts them on the managed window, under the
// driver's X lock, which its input thread takes for every call.
#include "sys_window.h"

#include <allegro.h>
#include <xalleg.h> // _xwin, the X driver's state
#include <X11/Xatom.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "utf8.h"

extern "C" void *allegro_icon; // the library's XPM for WM_HINTS (allegro_icon(3))

static const char *class_name, *class_group;
static long *net_icon; // _NET_WM_ICON as Xlib takes format 32: one long for each cardinal
static int net_icon_length;

void sys_window_identity(const char *res_name, const char *res_class, const uint32_t *icon,
                         int icon_length, const char **xpm)
{
    class_name = res_name;
    class_group = res_class;
    // Stored for the window allegro_init makes; there is none yet to name.
    xwin_set_window_name(res_name, res_class);
    allegro_icon = (void *)xpm;
    net_icon = (long *)malloc(sizeof *net_icon * (size_t)icon_length);
    net_icon_length = net_icon ? icon_length : 0;
    for (int i = 0; i < net_icon_length; i++)
        net_icon[i] = (long)icon[i];
}

// Every atom this module names, asked of the server in one round trip the
// first time one is needed rather than one each: start-up waits for them.
static const char *const ATOM_NAMES[] = {
    "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_NAME", "UTF8_STRING",
    "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
};
enum { ATOM_COUNT = sizeof ATOM_NAMES / sizeof ATOM_NAMES[0] };
static Atom atoms[ATOM_COUNT];
static Display *atoms_of; // the connection atoms[] were asked on

static Atom atom(const char *name)
{
    if (atoms_of != _xwin.display &&
        XInternAtoms(_xwin.display, (char **)ATOM_NAMES, ATOM_COUNT, False, atoms))
        atoms_of = _xwin.display;
    for (int i = 0; atoms_of && i < ATOM_COUNT; i++)
        if (strcmp(ATOM_NAMES[i], name) == 0)
            return atoms[i];
    return XInternAtom(_xwin.display, name, False);
}

static void put_cardinals(Window w, const char *property, const long *data, int n)
{
    XChangeProperty(_xwin.display, w, atom(property), XA_CARDINAL, 32, PropModeReplace,
                    (const unsigned char *)data, n);
}

static void put_class(Window w)
{
    XClassHint hint;
    hint.res_name = (char *)class_name;
    hint.res_class = (char *)class_group;
    XSetClassHint(_xwin.display, w, &hint);
}

static void put_machine(Window w)
{
    char host[256];
    if (gethostname(host, sizeof host) != 0)
        return;
    host[sizeof host - 1] = '\0';
    char *list[] = {host};
    XTextProperty text;
    if (!XStringListToTextProperty(list, 1, &text))
        return;
    XSetWMClientMachine(_xwin.display, w, &text);
    XFree(text.value);
}

void sys_mark_window(void)
{
    if (!_xwin.display || _xwin.wm_window == None)
        return;
    XLOCK();
    Window w = _xwin.wm_window;
    if (class_name)
        put_class(w);
    if (net_icon_length)
        put_cardinals(w, "_NET_WM_ICON", net_icon, net_icon_length);
    long pid = (long)getpid();
    put_cardinals(w, "_NET_WM_PID", &pid, 1);
    put_machine(w);
    XUNLOCK();
}

void sys_title_window(const char *title)
{
    set_window_title(title);
    if (!_xwin.display || _xwin.wm_window == None)
        return;
    size_t size = 3 * strlen(title) + 1; // every byte U+FFFD at worst
    char *name = (char *)malloc(size);
    if (!name)
        return;
    utf8_mended(title, name, size);
    XLOCK();
    XChangeProperty(_xwin.display, _xwin.wm_window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                    PropModeReplace, (const unsigned char *)name, (int)strlen(name));
    XUNLOCK();
    free(name);
}

// ---------------------------------------------------------------- full screen

static XErrorHandler outer_errors;

// Only this connection's errors, while the check runs: another connection's
// (the clipboard's) go on to the handler that was there.
static int ignore_x_error(Display *d, XErrorEvent *e)
{
    return d == _xwin.display ? 0 : outer_errors(d, e);
}

// A window property of type `type`, format 32, as up to `max` longs; the
// number read, 0 when there is none (or the window is gone).
static int read_longs(Window w, const char *property, Atom type, long *out, int max)
{
    Atom got_type;
    int format;
    unsigned long n, after;
    unsigned char *data = NULL;
    if (XGetWindowProperty(_xwin.display, w, atom(property), 0, max, False, type, &got_type,
                           &format, &n, &after, &data) != Success)
        return 0;
    int count = 0;
    if (data && got_type == type && format == 32) {
        count = (int)n;
        memcpy(out, data, sizeof *out * n);
    }
    if (data)
        XFree(data);
    return count;
}

// EWMH's proof that a manager runs: the root names a window that names
// itself. A manager that has gone leaves a name of a window that is gone,
// or another's.
static int manager_runs(Window root)
{
    long check, again;
    if (!read_longs(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check, 1))
        return 0;
    return read_longs((Window)check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &again, 1) &&
           again == check;
}

static int supports(Window root, Atom wanted)
{
    enum { MOST = 1024 };
    static long listed[MOST];
    int n = read_longs(root, "_NET_SUPPORTED", XA_ATOM, listed, MOST);
    for (int i = 0; i < n; i++)
        if ((Atom)listed[i] == wanted)
            return 1;
    return 0;
}

int sys_window_manager_full_screen(void)
{
    if (!_xwin.display)
        return 0;
    XLOCK();
    Window root = XDefaultRootWindow(_xwin.display);
    // A stale check window is a BadWindow error, which Xlib's own handler
    // would end the process for. While the lock is held no other thread
    // calls Xlib on this connection.
    XSync(_xwin.display, False);
    outer_errors = XSetErrorHandler(ignore_x_error);
    int yes = manager_runs(root) && supports(root, atom("_NET_WM_STATE_FULLSCREEN"));
    XSync(_xwin.display, False);
    XSetErrorHandler(outer_errors);
    XUNLOCK();
    return yes;
}

static int mapped(Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes(_xwin.display, w, &a) && a.map_state != IsUnmapped;
}

static void send_state(Window w, int on)
{
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom("_NET_WM_STATE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0; // _NET_WM_STATE_ADD, _REMOVE
    e.xclient.data.l[1] = (long)atom("_NET_WM_STATE_FULLSCREEN");
    e.xclient.data.l[3] = 1; // from a normal application
    XSendEvent(_xwin.display, XDefaultRootWindow(_xwin.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

void sys_ask_full_screen(int on)
{
    if (!_xwin.display || _xwin.wm_window == None)
        return;
    XLOCK();
    Window w = _xwin.wm_window;
    if (mapped(w)) {
        send_state(w, on);
    } else if (on) {
        long state = (long)atom("_NET_WM_STATE_FULLSCREEN");
        XChangeProperty(_xwin.display, w, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        (const unsigned char *)&state, 1);
    } else {
        XDeleteProperty(_xwin.display, w, atom("_NET_WM_STATE"));
    }
    XFlush(_xwin.display);
    XUNLOCK();
}
