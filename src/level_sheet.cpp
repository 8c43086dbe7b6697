// The sheet is drawn a band at a time (a row of pictures with their names)
// into one bitmap and handed to the PNG stream, which writes it straight
// into the temp file that replaces OUT: memory holds one row of pictures,
// however many levels there are. Every level is read once first, so that
// a level that cannot be read is refused before anything is written; the
// bands read each again (a second read of "-" finds its grid kept).
#include "level_sheet.h"

#include <allegro.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "display.h"
#include "level.h"
#include "level_formats.h"
#include "level_input.h"
#include "level_picture.h"
#include "png_out.h"
#include "resources.h"
#include "shown_name.h"
#include "sys_file.h"
#include "sys_report.h"
#include "utf8.h"

#define LABEL_CHARS (SHEET_PICTURE_W / 8) // the font's glyphs are 8 pixels wide
#define LABEL_SIZE (4 * LABEL_CHARS + 4)

static signed char stdin_grid[LEVEL_ROWS][LEVEL_COLS]; // the level "-" read

static const char *file_part(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash && slash[1] ? slash + 1 : path;
}

// Appends code point code (below 256) to out as UTF-8, the library's text.
static size_t put_latin1(char *out, long code)
{
    if (code < 0x80) {
        out[0] = (char)code;
        return 1;
    }
    out[0] = (char)(0xC0 | code >> 6);
    out[1] = (char)(0x80 | (code & 0x3F));
    return 2;
}

// The next glyph of the text at *p: its code point, '?' for a character
// the font lacks or a byte that is no UTF-8.
static long next_glyph(const char **p, const char *end)
{
    long code;
    int len = utf8_char(*p, end, &code);
    *p += len ? len : 1;
    return len && code < 256 ? code : '?';
}

void sheet_label(const char *path, char *out, size_t size)
{
    char shown[1024];
    quote_name(shown, sizeof shown, file_part(path), NAME_PLAIN);
    const char *end = shown + strlen(shown);
    int glyphs = 0;
    for (const char *p = shown; p < end; glyphs++)
        next_glyph(&p, end);
    int kept = glyphs > LABEL_CHARS ? LABEL_CHARS - 3 : glyphs;
    char label[LABEL_SIZE];
    size_t n = 0;
    const char *p = shown;
    for (int i = 0; i < kept; i++)
        n += put_latin1(label + n, next_glyph(&p, end));
    label[n] = 0;
    snprintf(out, size, "%s%s", label, kept < glyphs ? "..." : "");
}

// ---------------------------------------------------------------- drawing

struct sheet {
    char *const *paths;
    const struct sheet_layout *l;
    int unread; // a level did not read while the bands were drawn: its reader said why
};

static int gap_colour(void)
{
    return makecol_depth(16, 0, 0, 0);
}

static int label_colour(void)
{
    return makecol_depth(16, 255, 255, 255);
}

static void keep_grid(void)
{
    for (int r = 0; r < LEVEL_ROWS; r++)
        memcpy(stdin_grid[r], LEVEL[r], LEVEL_COLS);
}

// The level at path into LEVEL, as render reads it; 0 after its reader's message.
static int read_sheet_level(const char *path)
{
    if (!is_stdio_path(path))
        return read_level_file(path);
    for (int r = 0; r < LEVEL_ROWS; r++)
        memcpy(LEVEL[r], stdin_grid[r], LEVEL_COLS);
    return 1;
}

// The name under the picture at x, in the gap at the bottom of the band.
static void draw_label(BITMAP *label, BITMAP *band, const char *path, int x, int scale)
{
    char text[LABEL_SIZE];
    sheet_label(path, text, sizeof text);
    clear_to_color(label, gap_colour());
    textout_ex(label, font, text, 0, 0, label_colour(), -1);
    enlarge_into(label, SHEET_GAP, band, x, SHEET_PICTURE_H * scale, scale);
}

// Row row of pictures with their names into band; 0 when a level did not read.
static int draw_band(const struct sheet *s, int row, BITMAP *band, BITMAP *label)
{
    const struct sheet_layout *l = s->l;
    clear_to_color(band, gap_colour());
    int last = (row + 1) * l->columns < l->count ? (row + 1) * l->columns : l->count;
    for (int i = row * l->columns; i < last; i++) {
        if (!read_sheet_level(s->paths[i]))
            return 0;
        draw_picture(0);
        int x, in_row;
        sheet_picture_at(l, i, &x, &in_row);
        enlarge_into(DBUF, SHEET_PICTURE_H, band, x, 0, l->scale);
        draw_label(label, band, s->paths[i], x, l->scale);
    }
    return 1;
}

// The whole sheet as a PNG on out, band by band; a stream writer of
// sys_replace_file_by, so it starts again from the first band each call.
static int put_sheet(FILE *out, void *arg)
{
    struct sheet *s = (struct sheet *)arg;
    const struct sheet_layout *l = s->l;
    BITMAP *band = create_bitmap_ex(16, l->width, l->band);
    BITMAP *label = create_bitmap_ex(16, SHEET_PICTURE_W, SHEET_GAP);
    struct png_stream *png = band && label ? png_begin(out, l->width, l->height) : NULL;
    int ok = png != NULL;
    for (int row = 0; ok && row < l->rows; row++) {
        s->unread = !draw_band(s, row, band, label);
        ok = !s->unread && png_put_rows(png, band, 0, l->band);
    }
    if (png && !png_end(png))
        ok = 0;
    if (band)
        destroy_bitmap(band);
    if (label)
        destroy_bitmap(label);
    if (!png)
        errno = ENOMEM;
    return ok;
}

int write_level_sheet(const char *out, char *const *paths, const struct sheet_layout *l)
{
    for (int i = 0; i < l->count; i++) {
        if (!read_level_file(paths[i]))
            return 0;
        if (is_stdio_path(paths[i]))
            keep_grid();
    }
    if (!ready_picture(0) || !load_hud_font())
        return 0;
    struct sheet s = {paths, l, 0};
    int err = sys_replace_file_by(out, SYS_FILE_FOLLOW, put_sheet, &s);
    if (err && !s.unread)
        sys_warn("cannot write %s: %s", shown_name(out), sys_file_error_text(err));
    return !err;
}
