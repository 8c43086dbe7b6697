// Sending copied frames on to the X server. Allegro 4 has no public call that
// flushes its X connection without also waiting for a retrace (vsync waits
// for the next tick of its simulated 70 Hz counter), so this wraps the X
// driver's own flush: an exported symbol that no installed header declares.
// It takes the driver's X lock, so it is safe beside the background thread,
// and skips XSync while no display is open. CMakeLists.txt links a call to it
// at configure time and stops with an error should a library version drop it.
#include "sys_screen.h"

extern "C" void _xwin_flush_buffers(void);

void sys_flush_screen(void)
{
    _xwin_flush_buffers();
}
