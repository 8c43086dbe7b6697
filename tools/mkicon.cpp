// mkicon RESDIR OUT.png SIZE
// Draws the desktop icon, SIZE x SIZE pixels: a small heap of blocks drawn
// by the display module from the sprite sheet in RESDIR, as the editor shows
// it, enlarged by whole pixels so that the sprites stay sharp.
#include <allegro.h>
#include <stdlib.h>

#include "display.h"
#include "level.h"
#include "level_picture.h"
#include "picture_tool.h"
#include "png_out.h"
#include "sys_file.h"
#include "sys_report.h"

#define CELL_SIZE 10
#define HEAP_CELLS 4

// Block types of the heap, top row first.
static const int HEAP[HEAP_CELLS][HEAP_CELLS] = {
    {0, 0, 6, 0},
    {0, 5, 1, 0},
    {2, 1, 3, 5},
    {4, 4, 2, 1},
};

static BITMAP *draw_icon(int size)
{
    clear_level();
    for (int r = 0; r < HEAP_CELLS; r++)
        for (int c = 0; c < HEAP_CELLS; c++)
            LEVEL[r][c] = (signed char)HEAP[r][c];
    draw_picture(0);
    int heap = HEAP_CELLS * CELL_SIZE;
    int scale = size / heap;
    int margin = (size - scale * heap) / 2;
    BITMAP *icon = create_bitmap_ex(bitmap_color_depth(DBUF), size, size);
    if (!icon)
        sys_fatal("cannot create a %d x %d bitmap", size, size);
    // the far corner of the level area is an empty cell: the background
    clear_to_color(icon, getpixel(DBUF, 639, 399));
    stretch_blit(DBUF, icon, 0, 0, heap, heap, margin, margin, heap * scale, heap * scale);
    return icon;
}

int main(int argc, char **argv)
{
    SYS_PROGRAM = "mkicon";
    int size = argc == 4 ? atoi(argv[3]) : 0;
    if (size < HEAP_CELLS * CELL_SIZE || size > 1024)
        sys_fatal("usage: mkicon RESDIR OUT.png SIZE (%d to 1024)", HEAP_CELLS * CELL_SIZE);
    start_picture_tool(argv[1]);
    BITMAP *icon = draw_icon(size);
    int err = write_png_rgb(argv[2], icon);
    if (err)
        sys_fatal("cannot write %s: %s", argv[2], sys_file_error(err));
    destroy_bitmap(icon);
    return 0;
}
