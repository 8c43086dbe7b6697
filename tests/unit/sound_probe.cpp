// Defined in the executable, this play_sample takes precedence over
// liballeg's for every call from quorled_core (same C linkage as Allegro's).
#include "sound_probe.h"

SOUND_CALL SOUND_LOG[SOUND_LOG_MAX];
int SOUND_COUNT;

void clear_sound_log(void)
{
    SOUND_COUNT = 0;
}

extern "C" int play_sample(const SAMPLE *spl, int vol, int pan, int freq, int loop)
{
    if (SOUND_COUNT < SOUND_LOG_MAX)
        SOUND_LOG[SOUND_COUNT] = SOUND_CALL{spl, vol, pan, freq, loop};
    SOUND_COUNT++;
    return 0;
}
