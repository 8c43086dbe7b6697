// The resource files, loaded once at start and held until exit.
#include "resources.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "level.h"
#include "sys_path.h"
#include "sys_sound.h"

BITMAP *IMAGE[3];
SAMPLE *SFX[2];
DATAFILE *COMPDATA;
int SND_SOUNDENABLE = 1;

char load_error[4200];

// Sprite cells reach (149, 43), so the sheet must be at least this big.
#define SPRITE_SHEET_W 150
#define SPRITE_SHEET_H 44

static char resource_path[4096];

static const char *path_of(const char *name)
{
    sys_res_path(resource_path, sizeof resource_path, name);
    return resource_path;
}

// Says why a load failed: the file itself cannot be read, or the library's
// loader did not take its content.
static int fail_load(const char *what)
{
    FILE *f = fopen(resource_path, "rb");
    if (!f)
        snprintf(load_error, sizeof load_error, "cannot read %s %s: %s", what, resource_path,
                 strerror(errno));
    else {
        fclose(f);
        snprintf(load_error, sizeof load_error,
                 "cannot load %s %s: not in a format the library reads", what, resource_path);
    }
    return 0;
}

// ---------------------------------------------------------------- datafile

// Allegro's datafile reader trusts the file: an object type cut off by the
// end of the file makes it call a null loader, a cut-off object count leaves
// an array without its end marker, a bad glyph depth makes it free twice,
// and a damaged glyph range makes it allocate for minutes. So the structure
// is walked first, every read counted against the bytes its chunk declares.

static int take_bytes(PACKFILE *f, long n, long *left)
{
    char buf[512];
    if (n < 0 || n > *left)
        return 0;
    *left -= n;
    while (n > 0) {
        long k = n < (long)sizeof buf ? n : (long)sizeof buf;
        if (pack_fread(buf, k, f) != k)
            return 0;
        n -= k;
    }
    return 1;
}

// Big-endian, as the datafile stores it; 2 or 4 bytes.
static int take_number(PACKFILE *f, int bytes, long *value, long *left)
{
    unsigned char b[4];
    if (bytes > *left || pack_fread(b, bytes, f) != bytes)
        return 0;
    *left -= bytes;
    unsigned long v = 0;
    for (int i = 0; i < bytes; i++)
        v = v << 8 | b[i];
    *value = bytes == 4 ? (long)(int)(unsigned int)v : (long)v;
    return 1;
}

// A font of the current format: ranges of glyphs, each a width, a height
// and its pixels, one bit (depth byte 1) or one byte (0) each. Older formats
// and true-colour ranges are left to the library unchecked; a depth the
// library has no bitmaps for makes it free a glyph twice.
static int font_fits(PACKFILE *f, long *left)
{
    long height, ranges, depth, begin, last, w, h;
    if (!take_number(f, 2, &height, left))
        return 0;
    if (height != 0)
        return 1;
    if (!take_number(f, 2, &ranges, left) || ranges < 1)
        return 0;
    for (; ranges > 0; ranges--) {
        if (!take_number(f, 1, &depth, left))
            return 0;
        if (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32)
            return 1;
        if (depth > 1)
            return 0;
        if (!take_number(f, 4, &begin, left) || !take_number(f, 4, &last, left) || last < begin)
            return 0;
        for (long glyph = begin; glyph <= last; glyph++)
            if (!take_number(f, 2, &w, left) || !take_number(f, 2, &h, left) ||
                !take_bytes(f, depth ? (w + 7) / 8 * h : w * h, left))
                return 0;
    }
    return 1;
}

#define WHOLE_FILE 0x7fffffffL

// A compressed font chunk is unpacked by the library's own chunk reader,
// from the offset (after the magic) where the walk found its header.
static int packed_font_fits(const char *path, long at, long unpacked)
{
    PACKFILE *f = pack_fopen(path, F_READ_PACKED);
    if (!f)
        return 0;
    long left = WHOLE_FILE;
    int ok = take_bytes(f, at, &left);
    PACKFILE *chunk = ok ? pack_fopen_chunk(f, FALSE) : NULL;
    ok = chunk != NULL;
    if (ok) {
        ok = font_fits(chunk, &unpacked);
        pack_fclose_chunk(chunk);
    }
    pack_fclose(f);
    return ok;
}

// Every object and property lies whole within the file, and a font as first
// object has glyphs that fit its chunk.
static int datafile_is_whole(const char *path)
{
    PACKFILE *f = pack_fopen(path, F_READ_PACKED);
    if (!f)
        return 1; // load_datafile reports it
    long left = WHOLE_FILE, magic, count, type, size, unpacked, font_at = -1, font_size = 0;
    int ok = take_number(f, 4, &magic, &left) && magic == DAT_MAGIC &&
             take_number(f, 4, &count, &left) && count >= 0;
    for (long c = 0; ok && c < count;) {
        ok = take_number(f, 4, &type, &left) && type != DAT_END;
        if (ok && type == DAT_PROPERTY) {
            ok = take_number(f, 4, &type, &left) && take_number(f, 4, &size, &left) &&
                 take_bytes(f, size, &left);
            continue;
        }
        long at = WHOLE_FILE - left;
        // A chunk: its bytes in the file, then its data size, negative when
        // the data is compressed.
        ok = ok && take_number(f, 4, &size, &left) && take_number(f, 4, &unpacked, &left);
        if (!ok)
            break;
        if (unpacked < 0) {
            ok = take_bytes(f, size, &left);
            if (c == 0 && type == DAT_FONT) {
                font_at = at;
                font_size = -unpacked;
            }
        } else {
            long chunk = size;
            ok = unpacked == size && size <= left;
            if (ok && c == 0 && type == DAT_FONT)
                ok = font_fits(f, &chunk);
            ok = ok && take_bytes(f, chunk, &chunk);
            left -= size;
        }
        c++;
    }
    pack_fclose(f);
    return ok && (font_at < 0 || packed_font_fits(path, font_at, font_size));
}

static int load_font(void)
{
    if (!datafile_is_whole(path_of("fonts.dat"))) {
        snprintf(load_error, sizeof load_error,
                 "cannot load datafile %s: it is cut short or damaged", resource_path);
        return 0;
    }
    COMPDATA = load_datafile(resource_path);
    if (!COMPDATA)
        return fail_load("datafile");
    if (COMPDATA[0].type != DAT_FONT) {
        snprintf(load_error, sizeof load_error,
                 "cannot use datafile %s: its first object is not a font", resource_path);
        return 0;
    }
    return 1;
}

static int load_sound(int slot, const char *name)
{
    SFX[slot] = load_wav(path_of(name));
    return SFX[slot] ? 1 : fail_load("sound file");
}

// Allegro's PCX reader believes the picture size in the header (65536 x
// 65536 overflows its bitmap size and crashes it) and takes the end of the
// file for more picture data, so a cut-off file loads with garbage in it.
// So before it runs: the rows fit their stated length, and every row's
// run-length data, and the palette of a 256-colour picture, is in the file.
static int pcx_is_whole(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return 1; // load_pcx reports it
    unsigned char h[128];
    int ok = fread(h, 1, sizeof h, f) == sizeof h && h[3] == 8 && (h[65] == 1 || h[65] == 3);
    long width = ok ? (h[8] | h[9] << 8) - (h[4] | h[5] << 8) + 1 : 0;
    long height = ok ? (h[10] | h[11] << 8) - (h[6] | h[7] << 8) + 1 : 0;
    long line = ok ? h[66] | h[67] << 8 : 0;
    ok = ok && width >= 1 && height >= 1 && width <= line;
    for (long row = 0; ok && row < height; row++)
        for (long n = 0; ok && n < line * h[65];) {
            int c = getc(f);
            if (c == EOF)
                ok = 0;
            else if ((c & 0xC0) == 0xC0) {
                n += c & 0x3F;
                ok = getc(f) != EOF;
            } else
                n++;
        }
    if (ok && h[65] == 1) {
        char palette[768];
        int c;
        while ((c = getc(f)) != EOF && c != 12) {
        }
        ok = c == 12 && fread(palette, 1, sizeof palette, f) == sizeof palette;
    }
    fclose(f);
    return ok;
}

static int load_picture(int slot, const char *name)
{
    if (!pcx_is_whole(path_of(name))) {
        snprintf(load_error, sizeof load_error,
                 "cannot load picture file %s: it is cut short or damaged", resource_path);
        return 0;
    }
    PALETTE scratch;
    IMAGE[slot] = load_pcx(resource_path, scratch);
    return IMAGE[slot] ? 1 : fail_load("picture file");
}

static int check_sprite_sheet(void)
{
    if (IMAGE[0]->w >= SPRITE_SHEET_W && IMAGE[0]->h >= SPRITE_SHEET_H)
        return 1;
    path_of("HISprite.pcx");
    snprintf(load_error, sizeof load_error,
             "cannot use sprite sheet %s: it is %d x %d, smaller than %d x %d", resource_path,
             IMAGE[0]->w, IMAGE[0]->h, SPRITE_SHEET_W, SPRITE_SHEET_H);
    return 0;
}

static int use_font(void)
{
    font = (FONT *)COMPDATA[0].dat;
    return 1;
}

int load_resources(void)
{
    return load_font() && load_sound(0, "select.wav") && load_sound(1, "escape.wav") &&
           load_picture(0, "HISprite.pcx") && check_sprite_sheet() &&
           load_picture(1, "QuorlED.pcx") && load_picture(2, "EDBar.pcx") && use_font();
}

int load_sprite_sheet(void)
{
    return load_picture(0, "HISprite.pcx") && check_sprite_sheet();
}

int load_hud_resources(void)
{
    return load_font() && load_picture(2, "EDBar.pcx") && use_font();
}

// Allegro 4.4 answers 65535 voices for DIGI_AUTODETECT with or without a
// sound device (the count of its silent driver), and without a device it
// installs that silent driver: only the driver it really installed tells
// whether there is sound.
static int digital_sound_installed(void)
{
    return install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL) == 0 && digi_driver->id != DIGI_NONE &&
           digi_driver->voices > 0;
}

void sound_check(void)
{
    sys_quiet_sound_library();
    if ((int)detect_digi_driver(DIGI_AUTODETECT) > 0 && digital_sound_installed())
        set_volume(255, 0);
    else
        SND_SOUNDENABLE = 0;
}
