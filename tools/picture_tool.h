// What the build tools that draw pictures with the display module share.
#ifndef QUORLED_PICTURE_TOOL_H
#define QUORLED_PICTURE_TOOL_H

#include <allegro.h>
#include <errno.h>
#include <stdlib.h>

#include "level_picture.h"
#include "sys_path.h"
#include "sys_report.h"

// Starts Allegro without a display, in the editor's 16-bit colour, with the
// sprite sheet of res_dir loaded; ends the tool after a message naming the
// file when it cannot.
static inline void start_picture_tool(const char *res_dir)
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        sys_fatal("cannot start Allegro");
    set_color_depth(16);
    sys_set_data_dir(res_dir);
    if (!ready_picture(0))
        exit(1);
}

#endif
