// mkicon RESDIR OUT.png SIZE
// mkicon RESDIR OUT.cpp SIZE...
// Draws the desktop icon, SIZE x SIZE pixels: a small heap of blocks drawn
// by the display module from the sprite sheet in RESDIR, as the editor shows
// it, enlarged by whole pixels so that the sprites stay sharp. As a .cpp
// file, the window icon of window_icon.h: every SIZE as _NET_WM_ICON takes
// it, and the first as XPM.
#include <allegro.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "display.h"
#include "level.h"
#include "level_picture.h"
#include "picture_tool.h"
#include "png_out.h"
#include "sys_file.h"
#include "sys_report.h"

#define CELL_SIZE 10
#define HEAP_CELLS 4
#define MOST_SIZES 8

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

[[noreturn]] static void usage(void)
{
    sys_fatal("usage: mkicon RESDIR OUT.png SIZE, or RESDIR OUT.cpp SIZE... (%d to 1024)",
              HEAP_CELLS * CELL_SIZE);
}

static int size_of(const char *arg)
{
    int size = atoi(arg);
    if (size < HEAP_CELLS * CELL_SIZE || size > 1024)
        usage();
    return size;
}

// ---------------------------------------------------------------- the window icon

static BITMAP *window_icons[MOST_SIZES];
static int window_icon_count;

static unsigned argb(BITMAP *icon, int x, int y)
{
    int depth = bitmap_color_depth(icon), c = getpixel(icon, x, y);
    unsigned r = (unsigned)getr_depth(depth, c), g = (unsigned)getg_depth(depth, c),
             b = (unsigned)getb_depth(depth, c);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

static void put_cardinals(FILE *out, BITMAP *icon)
{
    fprintf(out, "    %du, %du,\n", icon->w, icon->h);
    for (int y = 0; y < icon->h; y++) {
        fputs("   ", out);
        for (int x = 0; x < icon->w; x++)
            fprintf(out, " 0x%08xu,", argb(icon, x, y));
        fputc('\n', out);
    }
}

// XPM names each colour with two characters of these: 4096 colours, more
// than a 48 x 48 picture can hold (the icon has a few dozen).
static const char XPM_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
#define XPM_BASE 64

static void put_xpm_code(FILE *out, int index)
{
    fputc(XPM_CHARS[index / XPM_BASE], out);
    fputc(XPM_CHARS[index % XPM_BASE], out);
}

static int colour_index(const unsigned *colours, int n, unsigned c)
{
    for (int i = 0; i < n; i++)
        if (colours[i] == c)
            return i;
    return -1;
}

static void put_xpm(FILE *out, BITMAP *icon)
{
    static unsigned colours[XPM_BASE * XPM_BASE];
    int n = 0;
    for (int y = 0; y < icon->h; y++)
        for (int x = 0; x < icon->w; x++)
            if (colour_index(colours, n, argb(icon, x, y)) < 0) {
                if (n == XPM_BASE * XPM_BASE)
                    sys_fatal("more than %d colours in the %d px icon", n, icon->w);
                colours[n++] = argb(icon, x, y);
            }
    fprintf(out, "    \"%d %d %d 2\",\n", icon->w, icon->h, n);
    for (int i = 0; i < n; i++) {
        fputs("    \"", out);
        put_xpm_code(out, i);
        fprintf(out, " c #%06x\",\n", colours[i] & 0xFFFFFFu);
    }
    for (int y = 0; y < icon->h; y++) {
        fputs("    \"", out);
        for (int x = 0; x < icon->w; x++)
            put_xpm_code(out, colour_index(colours, n, argb(icon, x, y)));
        fputs("\",\n", out);
    }
}

static int put_window_icon(FILE *out)
{
    fputs("// The window icon, drawn by tools/mkicon.\n#include \"window_icon.h\"\n\n", out);
    fputs("const uint32_t WINDOW_ICON[] = {\n", out);
    for (int i = 0; i < window_icon_count; i++)
        put_cardinals(out, window_icons[i]);
    fputs("};\n\n", out);
    fputs("const int WINDOW_ICON_LENGTH = (int)(sizeof WINDOW_ICON / sizeof WINDOW_ICON[0]);\n\n",
          out);
    fputs("const char *WINDOW_ICON_XPM[] = {\n", out);
    put_xpm(out, window_icons[0]);
    fputs("};\n", out);
    return 1;
}

static int ends_with(const char *s, const char *end)
{
    size_t n = strlen(s), m = strlen(end);
    return n >= m && strcmp(s + n - m, end) == 0;
}

int main(int argc, char **argv)
{
    SYS_PROGRAM = "mkicon";
    int window_icon = argc >= 4 && ends_with(argv[2], ".cpp");
    if (argc < 4 || (!window_icon && argc != 4) || argc - 3 > MOST_SIZES)
        usage();
    start_picture_tool(argv[1]);
    if (window_icon) {
        for (int i = 3; i < argc; i++)
            window_icons[window_icon_count++] = draw_icon(size_of(argv[i]));
        return sys_write_made_file(argv[2], put_window_icon) ? 0 : 1;
    }
    BITMAP *icon = draw_icon(size_of(argv[3]));
    int err = write_png_rgb(argv[2], icon);
    if (err)
        sys_fatal("cannot write %s: %s", argv[2], sys_file_error(err));
    destroy_bitmap(icon);
    return 0;
}
