// libasound prints every failure of its own on stderr ("ALSA lib ..."), eight
// lines at each start on a machine without a sound device; the editor then
// runs silent, which its sound check decides.
#include "sys_sound.h"

#include <stdarg.h> // alsa/error.h uses va_list without it

#include <alsa/error.h>

static void drop_message(const char *, int, const char *, int, const char *, ...)
{
}

void sys_quiet_sound_library(void)
{
    snd_lib_error_set_handler(drop_message);
}
