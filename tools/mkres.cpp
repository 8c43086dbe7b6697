// mkres OUTDIR [FONTFILE]
// Draws the editor's pictures and synthesises its sounds into OUTDIR, and
// writes the raw 8x8 font (default ./font.fnt) that the build packs into
// fonts.dat with Allegro's dat tool. Output depends on nothing but this code,
// so two runs give the same bytes.
#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "level.h"

static const int BLOCK = 10;


static int rgb(int r, int g, int b) { return makecol24(r, g, b); }

// Mixes colour a toward b by t/256.
static int mix(int a, int b, int t)
{
    int r = getr24(a) + (getr24(b) - getr24(a)) * t / 256;
    int g = getg24(a) + (getg24(b) - getg24(a)) * t / 256;
    int bl = getb24(a) + (getb24(b) - getb24(a)) * t / 256;
    return rgb(r, g, bl);
}

// Colour of pixel (i, j) of a block, 0 <= i, j < 10. One function serves the
// sheet and the title's enlarged blocks so they always match.
static int block_pixel(int type, int i, int j)
{
    int last = BLOCK - 1;
    switch (type) {
    case 1: { // stone: bevel plus a few speckles
        if (j == 0 || i == 0) return rgb(224, 224, 232);
        if (j == last || i == last) return rgb(64, 64, 72);
        if ((i == 3 && j == 3) || (i == 6 && j == 5) || (i == 4 && j == 7))
            return rgb(104, 104, 112);
        if ((i == 7 && j == 2) || (i == 2 && j == 6)) return rgb(184, 184, 192);
        return rgb(152, 152, 160);
    }
    case 2: { // brick: two courses, staggered joints
        if (j == 4 || j == 9) return rgb(56, 16, 16);
        if (j < 4 && i == 6) return rgb(56, 16, 16);
        if (j > 4 && i == 1) return rgb(56, 16, 16);
        if (j == 0 || j == 5) return rgb(200, 72, 56);
        return rgb(144, 32, 24);
    }
    case 3: { // medium shade: bevelled checkerboard
        if (j == 0 || i == 0) return rgb(128, 224, 120);
        if (j == last || i == last) return rgb(8, 64, 16);
        return (i + j) % 2 ? rgb(32, 96, 40) : rgb(64, 176, 72);
    }
    case 4: { // light shade: bevelled sand with sparse dots
        if (j == 0 || i == 0) return rgb(255, 248, 192);
        if (j == last || i == last) return rgb(152, 120, 40);
        if ((i % 4 == 2 && j % 4 == 2) || (i % 4 == 0 && j % 4 == 0))
            return rgb(184, 144, 56);
        return rgb(232, 208, 112);
    }
    case 5: { // '#': lattice on deep blue
        if (i == 0 || j == 0 || i == last || j == last) return rgb(40, 64, 168);
        if (i == 3 || i == 6 || j == 3 || j == 6) return rgb(120, 176, 255);
        return rgb(16, 24, 88);
    }
    case 6: { // '@': orange ring with a hot core on purple
        int d = (2 * i - 9) * (2 * i - 9) + (2 * j - 9) * (2 * j - 9);
        if (d <= 4) return rgb(255, 232, 128);
        if (d >= 26 && d <= 68) return (i + j < 9) ? rgb(255, 184, 64) : rgb(224, 112, 16);
        return rgb(80, 24, 104);
    }
    }
    return rgb(0, 0, 0);
}

static void draw_block(BITMAP *bmp, int type, int x, int y, int scale)
{
    for (int j = 0; j < BLOCK; j++)
        for (int i = 0; i < BLOCK; i++)
            rectfill(bmp, x + i * scale, y + j * scale, x + i * scale + scale - 1,
                     y + j * scale + scale - 1, block_pixel(type, i, j));
}

static void vgradient(BITMAP *bmp, int x1, int y1, int x2, int y2, int top, int bottom)
{
    int h = y2 - y1;
    for (int y = y1; y <= y2; y++)
        hline(bmp, x1, y, x2, mix(top, bottom, h ? (y - y1) * 256 / h : 0));
}

// Darkens a rectangle toward black by t/256 so text over it stands out while
// the background still shows through.
static void shade_rect(BITMAP *bmp, int x1, int y1, int x2, int y2, int t)
{
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            putpixel(bmp, x, y, mix(getpixel(bmp, x, y), rgb(0, 0, 0), t));
}

static void bevel_frame(BITMAP *bmp, int x1, int y1, int x2, int y2, int light, int dark,
                        int width)
{
    for (int k = 0; k < width; k++) {
        hline(bmp, x1 + k, y1 + k, x2 - k, light);
        vline(bmp, x1 + k, y1 + k, y2 - k, light);
        hline(bmp, x1 + k, y2 - k, x2 - k, dark);
        vline(bmp, x2 - k, y1 + k, y2 - k, dark);
    }
}

// Renders s with the built-in 8x8 font into an 8-bit mask; the caller frees it.
static BITMAP *text_mask(const char *s)
{
    BITMAP *m = create_bitmap_ex(8, text_length(font, s), text_height(font));
    clear_to_color(m, 0);
    textout_ex(m, font, s, 0, 0, 1, 0);
    return m;
}

// Enlarged text; fill colours run from top to bottom of the glyphs, and an
// optional outline (outline >= 0) keeps it readable over busy backgrounds.
static void big_text(BITMAP *bmp, const char *s, int x, int y, int scale, int top,
                     int bottom, int outline, int shadow)
{
    BITMAP *m = text_mask(s);
    int offsets[][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    int r = scale > 2 ? scale / 2 : 1;
    for (int pass = 0; pass < 3; pass++) {
        if (pass == 0 && shadow <= 0) continue;
        if (pass == 1 && outline < 0) continue;
        for (int j = 0; j < m->h; j++)
            for (int i = 0; i < m->w; i++) {
                if (!getpixel(m, i, j)) continue;
                int px = x + i * scale, py = y + j * scale;
                if (pass == 0) {
                    rectfill(bmp, px + shadow, py + shadow, px + shadow + scale - 1,
                             py + shadow + scale - 1, rgb(0, 0, 0));
                } else if (pass == 1) {
                    for (auto &o : offsets)
                        rectfill(bmp, px + o[0] * r, py + o[1] * r, px + o[0] * r + scale - 1,
                                 py + o[1] * r + scale - 1, outline);
                } else {
                    int span = m->h * scale - 1;
                    for (int k = 0; k < scale; k++)
                        hline(bmp, px, py + k, px + scale - 1,
                              mix(top, bottom, (j * scale + k) * 256 / span));
                }
            }
    }
    destroy_bitmap(m);
}

static int centred(const char *s, int scale) { return (640 - text_length(font, s) * scale) / 2; }

static BITMAP *make_sheet(void)
{
    BITMAP *b = create_bitmap_ex(24, 160, 48);
    clear_to_color(b, rgb(16, 16, 24));
    // The cells lie where the editor blits from: the level module's table.
    for (int t = 1; t < BLOCK_TYPES; t++) draw_block(b, t, SPRITE_X[t], SPRITE_Y[t], 1);
    return b;
}

static BITMAP *make_title(void)
{
    BITMAP *b = create_bitmap_ex(24, 640, 480);
    vgradient(b, 0, 0, 639, 479, rgb(16, 24, 72), rgb(72, 16, 64));

    // Faint diagonal bands give the gradient some texture.
    for (int y = 20; y < 460; y++)
        for (int x = 20; x < 620; x++)
            if (((x + y) / 12) % 2)
                putpixel(b, x, y, mix(getpixel(b, x, y), rgb(255, 255, 255), 10));

    // Frame of blocks, types cycling so each one appears along every edge.
    int n = 0;
    for (int x = 0; x < 640; x += 20, n++) {
        draw_block(b, n % 6 + 1, x, 0, 2);
        draw_block(b, (n + 3) % 6 + 1, 620 - x, 460, 2);
    }
    for (int y = 20; y < 460; y += 20, n++) {
        draw_block(b, n % 6 + 1, 0, y, 2);
        draw_block(b, (n + 3) % 6 + 1, 620, 460 - y, 2);
    }

    const char *name = "Quorl Editor";
    big_text(b, name, centred(name, 5), 44, 5, rgb(255, 240, 144), rgb(232, 112, 24),
             rgb(40, 8, 8), 5);

    // The six blocks with the digit key that places each.
    for (int t = 0; t < 6; t++) {
        int x = 180 + t * 50;
        draw_block(b, t + 1, x, 106, 3);
        rect(b, x - 1, 105, x + 30, 136, rgb(0, 0, 0));
        char d[2] = {(char)('1' + t), 0};
        big_text(b, d, x + 7, 142, 2, rgb(255, 255, 255), rgb(200, 208, 255), -1, 2);
    }

    // The keys in two columns, the help key that lists them all below them.
    shade_rect(b, 36, 176, 603, 371, 150);
    bevel_frame(b, 36, 176, 603, 371, rgb(24, 16, 48), rgb(160, 150, 210), 2);
    static const char *keys[][2] = {
        {"Arrows", "move the cursor"},    {"Mouse", "paint, empty, pick"},
        {"Home End", "to column 0, 63"},  {"P", "brush from the cell"},
        {"PgUp PgDn", "to row 0, 39"},    {"F", "fill with the brush"},
        {"1 - 6", "place a block"},       {"Z  Y", "undo, redo"},
        {"Backspace", "empty the cell"},  {"R", "restore unsaved edits"},
        {"L", "load the level"},          {"U", "screenshot"},
        {"S", "save the level"},          {"F11", "window, full screen"},
        {"Enter", "start editing"},       {"Esc", "quit"}};
    for (int k = 0; k < 16; k++) {
        int right = k % 2, x = right ? 344 : 56, y = 190 + k / 2 * 18;
        big_text(b, keys[k][0], x, y, 1, rgb(255, 224, 96), rgb(240, 176, 48), -1, 1);
        big_text(b, keys[k][1], x + (right ? 56 : 88), y, 1, rgb(240, 240, 255),
                 rgb(192, 200, 240), -1, 1);
    }
    const char *help = "F1: all keys";
    big_text(b, help, centred(help, 2), 340, 2, rgb(255, 224, 96), rgb(240, 176, 48), -1, 2);

    const char *go = "Press Enter";
    big_text(b, go, centred(go, 4), 398, 4, rgb(200, 255, 208), rgb(64, 208, 96), rgb(0, 40, 16),
             4);
    return b;
}

static BITMAP *make_bar(void)
{
    BITMAP *b = create_bitmap_ex(24, 640, 80);
    vgradient(b, 0, 0, 639, 79, rgb(150, 160, 188), rgb(108, 118, 146));
    hline(b, 0, 0, 639, rgb(232, 238, 250));
    hline(b, 0, 1, 639, rgb(200, 208, 228));
    hline(b, 0, 78, 639, rgb(88, 96, 120));
    hline(b, 0, 79, 639, rgb(56, 60, 80));

    // Name plate on the left, engraved so it reads as part of the panel
    // rather than competing with the readouts.
    int plate_top = rgb(128, 138, 166), plate_bottom = rgb(100, 110, 138);
    vgradient(b, 10, 12, 280, 67, plate_top, plate_bottom);
    bevel_frame(b, 10, 12, 280, 67, rgb(80, 88, 112), rgb(212, 220, 238), 2);
    int rivets[][2] = {{17, 19}, {273, 19}, {17, 60}, {273, 60}};
    for (auto &r : rivets) {
        circlefill(b, r[0], r[1], 2, rgb(72, 78, 100));
        putpixel(b, r[0] - 1, r[1] - 1, rgb(220, 226, 240));
    }
    const char *cap = "QUORL ED";
    int cx = 145 - text_length(font, cap) * 3 / 2;
    big_text(b, cap, cx + 1, 29, 3, rgb(214, 222, 240), rgb(214, 222, 240), -1, 0);
    big_text(b, cap, cx, 28, 3, rgb(40, 46, 68), rgb(60, 66, 92), -1, 0);

    // Grooves set the block palette apart from the plate and the readouts.
    int grooves[] = {290, 362};
    for (int x : grooves) {
        vline(b, x, 6, 73, rgb(84, 92, 116));
        vline(b, x + 1, 6, 73, rgb(216, 222, 238));
    }

    // Pale readouts need a darker ground than the black labels do; a flat
    // recessed window gives them one without busying the area.
    vgradient(b, 452, 5, 540, 72, rgb(72, 80, 112), rgb(60, 68, 98));
    bevel_frame(b, 452, 5, 540, 72, rgb(48, 54, 76), rgb(196, 204, 226), 1);
    return b;
}

static void put_le(FILE *f, unsigned v, int bytes)
{
    for (int k = 0; k < bytes; k++) fputc((v >> (8 * k)) & 0xFF, f);
}

static const int RATE = 22050;
static const double PI = 3.14159265358979323846;

static int write_wav(const std::string &path, const short *s, int n)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    unsigned data = (unsigned)n * 2;
    fputs("RIFF", f);
    put_le(f, 36 + data, 4);
    fputs("WAVEfmt ", f);
    put_le(f, 16, 4);
    put_le(f, 1, 2); // PCM
    put_le(f, 1, 2); // mono
    put_le(f, RATE, 4);
    put_le(f, RATE * 2, 4);
    put_le(f, 2, 2);
    put_le(f, 16, 2);
    fputs("data", f);
    put_le(f, data, 4);
    for (int k = 0; k < n; k++) put_le(f, (unsigned short)s[k], 2);
    return fclose(f) == 0;
}

// Short attack avoids a click; exponential tail keeps it a blip.
static double envelope(int k, int n, double decay)
{
    double t = (double)k / RATE;
    double attack = k < 44 ? k / 44.0 : 1.0;
    double release = (double)(n - k) / n;
    return attack * exp(-decay * t) * (release < 0.1 ? release * 10 : 1.0);
}

// Place: bright two-step blip, soft square so it cuts through without buzzing.
static int make_select(short *s)
{
    int n = RATE * 100 / 1000;
    double phase = 0;
    for (int k = 0; k < n; k++) {
        double f = k < n * 2 / 5 ? 880.0 : 1320.0;
        phase += 2 * PI * f / RATE;
        double v = sin(phase) + sin(3 * phase) / 3 + sin(5 * phase) / 5;
        s[k] = (short)(v * 0.8 * 20000 * envelope(k, n, 18.0));
    }
    return n;
}

// Erase: a falling tone under a little noise, dull next to the place blip.
static int make_escape(short *s)
{
    int n = RATE * 120 / 1000;
    double phase = 0;
    unsigned lcg = 12345;
    for (int k = 0; k < n; k++) {
        double f = 440.0 * pow(0.5, (double)k / n);
        phase += 2 * PI * f / RATE;
        double tri = 2 / PI * asin(sin(phase));
        lcg = lcg * 1103515245u + 12345u;
        double noise = ((lcg >> 16) & 0x7FFF) / 16384.0 - 1.0;
        double v = 0.8 * tri + 0.25 * noise;
        s[k] = (short)(v * 22000 * envelope(k, n, 14.0));
    }
    return n;
}

// Raw BIOS-style font: 256 glyphs of 8 rows, MSB leftmost. Codes the built-in
// font lacks stay blank rather than showing its '^' stand-in.
static int write_font(const char *path)
{
    unsigned char out[256 * 8] = {0};
    BITMAP *cell = create_bitmap_ex(8, 8, 8);
    for (int c = 32; c < 256; c++) {
        int have = 0;
        for (int r = 0; r < get_font_ranges(font); r++)
            if (c >= get_font_range_begin(font, r) && c <= get_font_range_end(font, r)) have = 1;
        if (!have) continue;
        char s[8];
        usetc(s + usetc(s, c), 0);
        clear_to_color(cell, 0);
        textout_ex(cell, font, s, 0, 0, 1, 0);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                if (getpixel(cell, x, y)) out[c * 8 + y] |= 0x80 >> x;
    }
    destroy_bitmap(cell);
    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    size_t w = fwrite(out, 1, sizeof out, f);
    return fclose(f) == 0 && w == sizeof out;
}

// Writes one colour plane's part of a scan line. Runs stop at the plane's
// end: Allegro would read runs across planes, but the format keeps planes
// apart and other readers (Qt's among them) rely on that.
static void put_plane_runs(FILE *f, const unsigned char *p, int n)
{
    for (int x = 0; x < n;) {
        int run = 1;
        while (x + run < n && run < 0x3F && p[x + run] == p[x]) run++;
        if (run > 1 || (p[x] & 0xC0) == 0xC0) fputc(0xC0 | run, f);
        fputc(p[x], f);
        x += run;
    }
}

// A 24-bit PCX of three 8-bit planes with the header Allegro's save_pcx
// writes. Lines are padded to an even byte count as the format asks.
static int write_pcx(const std::string &path, BITMAP *b)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    int line = (b->w + 1) & ~1;
    put_le(f, 10 | 5 << 8 | 1 << 16 | 8 << 24, 4); // maker, version, RLE, 8 bits
    put_le(f, 0, 2);
    put_le(f, 0, 2);
    put_le(f, b->w - 1, 2);
    put_le(f, b->h - 1, 2);
    put_le(f, 320, 2);
    put_le(f, 200, 2);
    // The EGA table is unused at 24 bits; a fixed ramp keeps it deterministic.
    for (int c = 0; c < 16; c++)
        for (int k = 0; k < 3; k++) fputc(c / 4 * 4, f);
    fputc(0, f);
    fputc(3, f); // planes
    put_le(f, line, 2);
    put_le(f, 1, 2);
    put_le(f, b->w, 2);
    put_le(f, b->h, 2);
    for (int c = 0; c < 54; c++) fputc(0, f);
    std::vector<unsigned char> plane(line);
    for (int y = 0; y < b->h; y++)
        for (int k = 0; k < 3; k++) {
            for (int x = 0; x < line; x++) {
                int c = getpixel(b, x < b->w ? x : b->w - 1, y);
                plane[x] = k == 0 ? getr24(c) : k == 1 ? getg24(c) : getb24(c);
            }
            put_plane_runs(f, plane.data(), line);
        }
    return fclose(f) == 0;
}

// Writes b, made for this file alone, and destroys it.
static int write_new_pcx(const std::string &path, BITMAP *b)
{
    int ok = write_pcx(path, b);
    destroy_bitmap(b);
    return ok;
}

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: mkres OUTDIR [FONTFILE]\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "mkres: cannot start Allegro\n");
        return 1;
    }
    set_color_depth(24);
    std::string dir = argv[1];
    const char *font_path = argc > 2 ? argv[2] : "font.fnt";

    static short wave[RATE];
    int ok = write_new_pcx(dir + "/HISprite.pcx", make_sheet()) &&
             write_new_pcx(dir + "/QuorlED.pcx", make_title()) &&
             write_new_pcx(dir + "/EDBar.pcx", make_bar()) &&
             write_wav(dir + "/select.wav", wave, make_select(wave)) &&
             write_wav(dir + "/escape.wav", wave, make_escape(wave)) && write_font(font_path);
    if (!ok) {
        fprintf(stderr, "mkres: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
