// The unit test binary's own play_sample: it records each call instead of
// playing, so tests see exactly which sounds the editor started.
#ifndef QUORLED_TEST_SOUND_PROBE_H
#define QUORLED_TEST_SOUND_PROBE_H

#include <allegro.h>

struct SOUND_CALL {
    const SAMPLE *spl;
    int vol, pan, freq, loop;
};

#define SOUND_LOG_MAX 256

extern SOUND_CALL SOUND_LOG[SOUND_LOG_MAX];
extern int SOUND_COUNT; // calls made since the last clear; may exceed the log

void clear_sound_log(void);

#endif
