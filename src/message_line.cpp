// The message line. Its band is as wide as its text, at the bottom left of
// the level area, where it hides a row and a half of cells for a few seconds;
// the HUD's readouts and palette stay in view.
#include "message_line.h"

#include <allegro.h>
#include <stdio.h>
#include <string.h>

#include "message.h"
#include "overlay.h"

#define FRAME_W 640
#define LEVEL_H 400 // the level area's height in the frame
#define PAD_X 4
#define PAD_Y 2
#define KEEP_START 24 // characters of a long text kept before the "..."

static BITMAP *band;

static int continues_a_character(char c)
{
    return ((unsigned char)c & 0xC0) == 0x80; // UTF-8, as Allegro reads text
}

const char *message_line_text(const char *text)
{
    static char shown[256];
    snprintf(shown, sizeof shown, "%s", text);
    int room = FRAME_W - 2 * PAD_X;
    size_t n = strlen(text), start = n < KEEP_START ? n : KEEP_START;
    while (start > 0 && continues_a_character(text[start]))
        start--;
    for (size_t tail = n - start; text_length(font, shown) > room && tail > 0; tail--) {
        if (continues_a_character(text[n - tail]))
            continue;
        snprintf(shown, sizeof shown, "%.*s...%s", (int)start, text, text + n - tail);
    }
    return shown;
}

static void paint_line(BITMAP *to, int x, int y, int scale)
{
    overlay_paint_picture(band, to, x, y, scale);
}

void update_message_line(void)
{
    const char *text = message_text();
    if (band) {
        destroy_bitmap(band);
        band = NULL;
    }
    if (!text[0]) {
        overlay_hide(OVERLAY_MESSAGE);
        return;
    }
    const char *shown = message_line_text(text);
    band = create_bitmap(text_length(font, shown) + 2 * PAD_X, text_height(font) + 2 * PAD_Y);
    if (!band) {
        overlay_hide(OVERLAY_MESSAGE);
        return;
    }
    clear_to_color(band, makecol(20, 20, 28));
    textout_ex(band, font, shown, PAD_X, PAD_Y, makecol(240, 240, 240), -1);
    overlay_show(OVERLAY_MESSAGE, {0, LEVEL_H - band->h, band->w, band->h}, paint_line);
}
