// The X connection below Allegro's X driver.
//
// Flushing: Allegro 4 has no public call that sends its X connection's
// buffer without also waiting for a retrace (vsync waits for the next tick
// of its simulated 70 Hz counter), so this wraps the X driver's own flush:
// an exported symbol that no installed header declares. It takes the
// driver's X lock, so it is safe beside the background thread, and skips
// XSync while no display is open. CMakeLists.txt links a call to it at
// configure time and stops with an error should a library version drop it.
//
// Input: the library's background thread looks at the X connection every
// 10 ms. The frame loop's wait also watches the connection's descriptor and
// hands what comes to the same handler at once; the handler takes the same
// lock, so the two never take one event twice.
#include "sys_display.h"

#include <allegro.h>
#include <xalleg.h> // _xwin, the X driver's state, and its input handler

#include <unistd.h>

#include "sys_report.h"
#include "sys_timer.h"

extern "C" void _xwin_flush_buffers(void);

void sys_flush_screen(void)
{
    _xwin_flush_buffers();
}

const char *sys_x_display_name(void)
{
    return _xwin.display ? DisplayString(_xwin.display) : NULL;
}

// The queue's length is read without the lock: a count that is stale by an
// event only means the library's own look takes that one.
static void take_queued_x_input(void)
{
    if (_xwin.display && XQLength(_xwin.display) > 0)
        _xwin_handle_input();
}

// The library's handler makes a round trip to the server first.
void sys_wait_frame(void)
{
    take_queued_x_input();
    int fd = _xwin.display ? ConnectionNumber(_xwin.display) : -1;
    sys_wait_tick_watching(fd, _xwin_handle_input);
}

static void (*lost_display_words)(void);

static int lost_display(Display *)
{
    if (lost_display_words)
        lost_display_words();
    sys_warn("lost the connection to the X display");
    _exit(1);
}

void sys_on_lost_display(void (*last_words)(void))
{
    lost_display_words = last_words;
    XSetIOErrorHandler(lost_display);
}
