// Headless Allegro for unit tests: memory bitmaps, loaders and text work
// without a display.
#ifndef QUORLED_TEST_ALLEGRO_ENV_H
#define QUORLED_TEST_ALLEGRO_ENV_H

#include <allegro.h>
#include <errno.h>
#include <stdlib.h>

inline void ensure_allegro()
{
    static bool started = false;
    if (!started) {
        install_allegro(SYSTEM_NONE, &errno, atexit);
        set_color_depth(16);
        started = true;
    }
}

#endif
