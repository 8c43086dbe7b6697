// Allegro started without a display, as quorlmap and the tools start it.
#ifndef QUORLED_TEST_HEADLESS_ALLEGRO_H
#define QUORLED_TEST_HEADLESS_ALLEGRO_H

#include <allegro.h>

#include <errno.h>
#include <stdlib.h>

// SYSTEM_NONE: memory bitmaps, loaders and text work without a display. The
// editor's 16-bit depth again on every call, as some tests switch it.
inline bool start_allegro()
{
    static bool up = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
    set_color_depth(16);
    return up;
}

#endif
