// The help: a panel in the editor's font, drawn once at the frame's size
// when it is first shown and painted at the screen's scale from then on.
#include "help.h"

#include <allegro.h>

#include "key_table.h"
#include "overlay.h"

#define FRAME_W 640
#define FRAME_H 480
#define LEVEL_H 400  // the level area's height: the HUD below stays in view
#define MARGIN 10    // around the panel, and inside it around the text
#define KEYS_W 216   // the keys' column: 25 characters and two for a gap
#define LINE_GAP 2   // between two lines of text

static BITMAP *panel;
static int shown;

static int line_height(void)
{
    return text_height(font) + LINE_GAP;
}

// Lines: the title, then for each section a gap, its name and its rows.
static int panel_lines(void)
{
    return 1 + 2 * KEY_SECTIONS + KEY_TABLE_ROWS;
}

static void put_line(const char *left, const char *right, int *y, int left_colour)
{
    textout_ex(panel, font, left, MARGIN, *y, left_colour, -1);
    if (right)
        textout_ex(panel, font, right, MARGIN + KEYS_W, *y, makecol(240, 240, 255), -1);
    *y += line_height();
}

static BITMAP *make_panel(void)
{
    int h = 2 * MARGIN + panel_lines() * line_height() - LINE_GAP;
    panel = create_bitmap(FRAME_W - 2 * MARGIN, h > FRAME_H ? FRAME_H : h);
    if (!panel)
        return NULL;
    clear_to_color(panel, makecol(16, 16, 32));
    rect(panel, 0, 0, panel->w - 1, panel->h - 1, makecol(160, 150, 210));
    int y = MARGIN;
    put_line("Every key and the mouse (F1 hides this)", NULL, &y, makecol(255, 224, 96));
    for (int section = 0; section < KEY_SECTIONS; section++) {
        y += line_height();
        put_line(key_section_name(section), NULL, &y, makecol(160, 200, 255));
        for (int i = 0; i < KEY_TABLE_ROWS; i++)
            if (KEY_TABLE[i].section == section)
                put_line(KEY_TABLE[i].keys, KEY_TABLE[i].action, &y, makecol(255, 240, 160));
    }
    return panel;
}

static void paint_help(BITMAP *to, int x, int y, int scale)
{
    overlay_paint_picture(panel, to, x, y, scale);
}

void toggle_help(void)
{
    if (shown) {
        overlay_hide(OVERLAY_HELP);
        shown = 0;
        return;
    }
    if (!panel && !make_panel())
        return;
    int room = panel->h <= LEVEL_H ? LEVEL_H : FRAME_H;
    overlay_show(OVERLAY_HELP, {MARGIN, (room - panel->h) / 2, panel->w, panel->h}, paint_help);
    shown = 1;
}

int help_shown(void)
{
    return shown;
}
