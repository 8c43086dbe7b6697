// Resource checks: each follows its loader's reading, byte for byte, through
// the same packfile calls, so that where the loader would stop, the check
// stops too.
#include "res_check.h"

#include <allegro.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "sys_file.h"

#define CUT_SHORT "it is cut short"
#define TOO_BIG "it is bigger than the editor accepts"
#define NO_GLYPH "it is damaged: a glyph of no pixels or too large"
#define V1_DAT_MAGIC 0x616C6C2EUL // "all.", the format of the first versions

static char reason[160];
static long memory_left; // of RES_MAX_MEMORY, for the file being checked
static long unpacked_left;
static FILE *raw_file; // the datafile's own bytes, for its compressed streams
static long raw_size;  // the size of the file being checked

// The loader's allocations for what it has read so far stay within bounds.
static int spend(long bytes)
{
    if (bytes < 0 || bytes > memory_left)
        return 0;
    memory_left -= bytes;
    return 1;
}

// A bitmap of w x h as the loaders make it, and the copy they convert it to.
static long bitmap_cost(long w, long h, int bytes_per_pixel)
{
    return 256 + h * 16 + w * h * (bytes_per_pixel + 4);
}

// Bytes a packfile still holds for its reader: its unread buffer and what
// it has yet to fetch (which goes negative when a chunk's parent ends).
static long bytes_left(PACKFILE *f)
{
    return (f->normal.todo > 0 ? f->normal.todo : 0) +
           (f->normal.buf_size > 0 ? f->normal.buf_size : 0);
}

// Reads n bytes into to, or drops them when to is null; 0 when the file or
// chunk ends first.
static int take(PACKFILE *f, void *to, long n)
{
    unsigned char scrap[4096];
    if (n < 0 || n > bytes_left(f) || n > unpacked_left)
        return 0;
    unpacked_left -= n;
    unsigned char *p = (unsigned char *)to;
    while (n > 0) {
        long k = p ? n : n < (long)sizeof scrap ? n : (long)sizeof scrap;
        if (pack_fread(p ? p : scrap, k, f) != k)
            return 0;
        if (p)
            p += k;
        n -= k;
    }
    return 1;
}

// An unsigned number of 1, 2 or 4 bytes, most significant first (the
// datafile's order) or last (PCX, WAV and the pixels of sprites).
static int take_number(PACKFILE *f, int bytes, int big_endian, unsigned long *value)
{
    unsigned char b[4];
    if (!take(f, b, bytes))
        return 0;
    unsigned long v = 0;
    for (int i = 0; i < bytes; i++)
        v = v << 8 | b[big_endian ? i : bytes - 1 - i];
    *value = v;
    return 1;
}

static int take_be(PACKFILE *f, int bytes, unsigned long *value)
{
    return take_number(f, bytes, 1, value);
}

static int take_le(PACKFILE *f, int bytes, unsigned long *value)
{
    return take_number(f, bytes, 0, value);
}

static long as_int32(unsigned long v)
{
    return (long)(int)(unsigned int)v;
}

static long as_int16(unsigned long v)
{
    return (long)(short)(unsigned short)v;
}

// Opens path for a check as its loader would, after making sure it is a
// regular file (a FIFO would block the loader's open, a device feed it for
// ever) of a bounded size. Returns NULL and sets the reason on failure.
static PACKFILE *open_resource(const char *path, const char *mode, const char *not_read)
{
    long size;
    int err = sys_regular_file_size(path, &size);
    if (err == SYS_NOT_REGULAR || err == EISDIR) {
        snprintf(reason, sizeof reason, "it is not a regular file");
        return NULL;
    }
    if (err) {
        snprintf(reason, sizeof reason, "cannot read it: %s", strerror(err));
        return NULL;
    }
    if (size > RES_MAX_FILE_BYTES) {
        snprintf(reason, sizeof reason, "%s (%ld MiB at most)", TOO_BIG, RES_MAX_FILE_BYTES >> 20);
        return NULL;
    }
    raw_size = size;
    memory_left = RES_MAX_MEMORY;
    unpacked_left = RES_MAX_UNPACKED;
    PACKFILE *f = pack_fopen(path, mode);
    if (!f)
        snprintf(reason, sizeof reason, "%s", not_read);
    return f;
}

// ---------------------------------------------------------------- datafile

// Bytes a pixel of a datafile's bitmap or sprite of depth bits takes in the
// file (negative: with an alpha byte); 0 for the depths the library has no
// bitmaps for, which make it fail half-way, and a failed object in a
// datafile frees memory twice.
static int pixel_bytes(long bits)
{
    int alpha = bits < 0;
    if (alpha)
        bits = -bits;
    return bits == 8 ? 1 : bits == 15 || bits == 16 ? 2 : bits == 24 || bits == 32 ? 3 + alpha : 0;
}

// read_bitmap: a depth, the size, and the pixels.
static const char *bitmap_fits(PACKFILE *f, long bits, long max_side)
{
    int bytes = pixel_bytes(bits);
    if (!bytes)
        return "it is damaged: a bitmap of a colour depth the library has no bitmaps for";
    unsigned long w, h;
    if (!take_be(f, 2, &w) || !take_be(f, 2, &h))
        return CUT_SHORT;
    if (w < 1 || h < 1 || (long)w > max_side || (long)h > max_side)
        return max_side == RES_MAX_GLYPH_SIDE ? NO_GLYPH
                                              : "it is damaged: a bitmap of no pixels or too large";
    if (!spend(bitmap_cost(w, h, bytes == 3 ? 4 : bytes)))
        return TOO_BIG;
    return take(f, NULL, (long)(w * h * bytes)) ? NULL : CUT_SHORT;
}

// The library reads a font object of the older forms (a height other than
// 0) as the characters 32 to 255; only the fonts of the oldest datafiles,
// which are no datafile of this form, have 95.
#define OLD_FONT_GLYPHS 224

// The fixed-width font of the older format: glyphs of 8 x height, each
// allocated whatever the chunk holds. Its first 95, the printable ASCII
// characters the HUD draws, must be there; the loader reads the rest as far
// as the chunk goes.
static const char *fixed_font_fits(PACKFILE *f, long height)
{
    if (height > RES_MAX_GLYPH_SIDE)
        return NO_GLYPH;
    if (!spend(OLD_FONT_GLYPHS * (64 + height)))
        return TOO_BIG;
    return take(f, NULL, 95 * height) ? NULL : CUT_SHORT;
}

// The proportional font of the older format: up to OLD_FONT_GLYPHS 8-bit
// glyph bitmaps, as many as the chunk holds (the loader stops at its end);
// the rest are made blank, as high as the highest.
static const char *proportional_font_fits(PACKFILE *f)
{
    int glyphs = 0;
    unsigned long height = 0;
    for (; glyphs < OLD_FONT_GLYPHS && !pack_feof(f); glyphs++) {
        unsigned long w, h;
        if (!take_be(f, 2, &w) || !take_be(f, 2, &h))
            return CUT_SHORT;
        if (w < 1 || h < 1 || w > RES_MAX_GLYPH_SIDE || h > RES_MAX_GLYPH_SIDE)
            return NO_GLYPH;
        if (!spend(bitmap_cost(w, h, 1)))
            return TOO_BIG;
        if (!take(f, NULL, (long)(w * h)))
            return CUT_SHORT;
        if (h > height)
            height = h;
    }
    if (glyphs == 0)
        return "it is damaged: a font without glyphs";
    return spend((OLD_FONT_GLYPHS - glyphs) * bitmap_cost(8, height, 1)) ? NULL : TOO_BIG;
}

// One range of a font of the current format: a depth byte, first and last
// character, then each glyph, a one-bit mask (depth byte 1 or 255) or a
// bitmap of that depth (0 is 8). dat writes a range of no glyphs, with any
// depth byte, for a picture it found none in; the library reads no glyph
// then and so no depth.
static const char *font_range_fits(PACKFILE *f, int *kind)
{
    unsigned long depth, begin, last;
    if (!take_be(f, 1, &depth) || !take_be(f, 4, &begin) || !take_be(f, 4, &last))
        return CUT_SHORT;
    // The library takes both as signed and counts last + 1 - begin glyphs.
    if (as_int32(begin) < 0 || as_int32(last) < as_int32(begin) - 1 || last >= 0x7FFFFFFFUL)
        return "it is damaged: a glyph range that ends before it begins";
    int glyphs = as_int32(last) >= as_int32(begin);
    if (depth == 255)
        depth = 1; // the library reads both as one-bit ranges
    else if (depth == 0)
        depth = 8;
    else if (glyphs && depth != 1 && depth != 8 && depth != 15 && depth != 16 && depth != 24 &&
             depth != 32)
        return "it is damaged: a glyph range of a colour depth the library cannot read";
    // The font draws every range with the functions of its last one.
    int this_kind = depth == 1 ? 1 : 2;
    if (*kind && *kind != this_kind)
        return "it is damaged: a font that mixes one-bit and colour glyph ranges";
    *kind = this_kind;
    for (unsigned long c = begin; glyphs && c <= last; c++) {
        if (!spend(16))
            return TOO_BIG;
        if (depth != 1) {
            const char *why = bitmap_fits(f, (long)depth, RES_MAX_GLYPH_SIDE);
            if (why)
                return why;
            continue;
        }
        unsigned long w, h;
        if (!take_be(f, 2, &w) || !take_be(f, 2, &h))
            return CUT_SHORT;
        // A glyph of no pixels crashes the text drawing.
        if (w < 1 || h < 1 || w > RES_MAX_GLYPH_SIDE || h > RES_MAX_GLYPH_SIDE)
            return NO_GLYPH;
        long size = (long)((w + 7) / 8 * h);
        if (!spend(64 + size))
            return TOO_BIG;
        if (!take(f, NULL, size))
            return CUT_SHORT;
    }
    return NULL;
}

// A font object: a height (positive: fixed width; negative: proportional;
// 0: the current format of ranges).
static const char *font_fits(PACKFILE *f)
{
    unsigned long v;
    if (!take_be(f, 2, &v))
        return CUT_SHORT;
    long height = as_int16(v);
    if (height > 0)
        return fixed_font_fits(f, height);
    if (height < 0)
        return proportional_font_fits(f);
    unsigned long ranges;
    if (!take_be(f, 2, &ranges))
        return CUT_SHORT;
    // Without a range the font has no drawing functions at all.
    if (ranges == 0)
        return "it is damaged: a font without glyphs";
    int kind = 0; // 1 one-bit masks, 2 bitmaps
    for (; ranges > 0; ranges--) {
        const char *why = font_range_fits(f, &kind);
        if (why)
            return why;
    }
    return NULL;
}

// An RLE sprite: depth, size, the byte size of its data, then the runs of
// each row. The library copies the runs into a buffer of that byte size
// without a bound, and draws them when it converts the colour depth.
static const char *rle_sprite_fits(PACKFILE *f)
{
    unsigned long v, w, h, size;
    if (!take_be(f, 2, &v) || !take_be(f, 2, &w) || !take_be(f, 2, &h) ||
        !take_be(f, 4, &size))
        return CUT_SHORT;
    int pixel = pixel_bytes(as_int16(v));
    if (!pixel)
        return "it is damaged: a sprite of a colour depth the library has no bitmaps for";
    if (w < 1 || h < 1 || w > RES_MAX_PICTURE_SIDE || h > RES_MAX_PICTURE_SIDE ||
        as_int32(size) < 0)
        return "it is damaged: a sprite of no pixels or too large";
    if (!spend(as_int32(size) + 2 * bitmap_cost(w, h, 4)))
        return TOO_BIG;
    // The width of the items (counts and pixels) the loader writes.
    int item = pixel == 3 ? 4 : pixel;
    long room = as_int32(size) / item, read = 0;
    for (unsigned long row = 0; row < h; row++) {
        long x = 0;
        for (;;) {
            unsigned long c;
            if (room-- <= 0)
                return "it is damaged: sprite runs longer than their data";
            if (!take_le(f, item, &c))
                return CUT_SHORT;
            read += item;
            long count = item == 1 ? (long)(signed char)c : item == 2 ? as_int16(c) : as_int32(c);
            int end = item == 1 ? c == 0 : item == 2 ? c == 0xF81F : c == 0xFF00FF;
            if (end)
                break;
            // Skips are negative, runs of pixels positive.
            x += count < 0 ? -count : count;
            if (x > (long)w)
                return "it is damaged: a sprite row longer than the sprite";
            if (count > 0) {
                room -= count;
                read += count * pixel;
                if (room < 0)
                    return "it is damaged: sprite runs longer than their data";
                if (!take(f, NULL, count * pixel))
                    return CUT_SHORT;
            }
        }
        if (x != (long)w)
            return "it is damaged: a sprite row shorter than the sprite";
    }
    // An 8-bit sprite's data is read whole, whatever its runs.
    if (item == 1 && !take(f, NULL, as_int32(size) - read))
        return CUT_SHORT;
    return NULL;
}

// A sample: bits (negative: stereo), rate, length in frames, then the data.
static const char *sample_fits(PACKFILE *f)
{
    unsigned long v, rate, frames;
    if (!take_be(f, 2, &v) || !take_be(f, 2, &rate) || !take_be(f, 4, &frames))
        return CUT_SHORT;
    long bits = as_int16(v);
    int channels = bits < 0 ? 2 : 1;
    if (bits < 0)
        bits = -bits;
    if ((bits != 8 && bits != 16) || rate == 0)
        return "it is damaged: a sample of a kind the library cannot play";
    long bytes = (long)frames * channels * (bits / 8);
    if (frames > 0x7FFFFFFFUL || !spend(64 + bytes))
        return TOO_BIG;
    return take(f, NULL, bytes) ? NULL : CUT_SHORT;
}

// A MIDI object: divisions, then 32 tracks, each a length and its bytes.
static const char *midi_fits(PACKFILE *f)
{
    unsigned long v;
    if (!take_be(f, 2, &v))
        return CUT_SHORT;
    for (int track = 0; track < 32; track++) {
        if (!take_be(f, 4, &v))
            return CUT_SHORT;
        long len = as_int32(v);
        if (len > 0 && !spend(len))
            return TOO_BIG;
        if (len > 0 && !take(f, NULL, len))
            return CUT_SHORT;
    }
    return NULL;
}

// Allegro's decoder starts each compressed stream with a ring of 4096 bytes
// of which it sets all but the last 18 to zero; a copy from those reads
// whatever memory held, so the check and the loader could see different
// bytes. Each stream is decoded once more here from the file's bytes (its
// flag bytes, literals and 12-bit position, 4-bit length copies), refusing
// a copy of a byte not yet written, up to the unpacked bytes the reader
// takes.
#define RING 4096
#define LONGEST_COPY 18
static int copies_only_set_bytes(long at, long unpacked)
{
    unsigned char set[RING];
    memset(set, 1, RING - LONGEST_COPY);
    memset(set + RING - LONGEST_COPY, 0, LONGEST_COPY);
    if (fseek(raw_file, at, SEEK_SET) != 0)
        return 0;
    int r = RING - LONGEST_COPY, c, i, j;
    unsigned flags = 0;
    for (long out = 0; out < unpacked;) {
        if (((flags >>= 1) & 256) == 0) {
            if ((c = getc(raw_file)) == EOF)
                break;
            flags = (unsigned)c | 0xFF00;
        }
        if (flags & 1) {
            if (getc(raw_file) == EOF)
                break;
            set[r] = 1;
            r = (r + 1) & (RING - 1);
            out++;
            continue;
        }
        if ((i = getc(raw_file)) == EOF || (j = getc(raw_file)) == EOF)
            break;
        i |= (j & 0xF0) << 4;
        for (int k = 0; k <= (j & 0x0F) + 2 && out < unpacked; k++, out++) {
            if (!set[(i + k) & (RING - 1)])
                return 0;
            set[r] = 1;
            r = (r + 1) & (RING - 1);
        }
    }
    return 1;
}

// Where in the file lies the next byte f delivers, or -1 when compressed
// data is on the way there.
static long file_position(PACKFILE *f)
{
    if (f->normal.flags & PACKFILE_FLAG_PACK)
        return -1;
    long buffered = f->normal.buf_size > 0 ? f->normal.buf_size : 0;
    if (!f->normal.parent)
        return raw_size - f->normal.todo - buffered;
    long at = file_position(f->normal.parent);
    return at < 0 ? -1 : at - buffered;
}

#define STALE_COPY "it is damaged: its compressed data copies bytes from before its start"

static const char *objects_fit(PACKFILE *f, int depth);

// One object's chunk, read as load_object reads it.
static const char *chunk_fits(PACKFILE *parent, unsigned long type, int depth)
{
    PACKFILE *f = pack_fopen_chunk(parent, FALSE);
    if (!f)
        return TOO_BIG;
    // A cut-off header reads as an end-of-file count: a packed chunk of one
    // byte, which the reads below then miss.
    long size = f->normal.todo;
    const char *why = NULL;
    int packed = f->normal.flags & PACKFILE_FLAG_PACK;
    long at = packed ? file_position(parent) : 0;
    if (size < 0 || size > unpacked_left)
        why = TOO_BIG;
    else if (packed && at < 0)
        why = "it is damaged: a compressed object within compressed data";
    else if (packed && !copies_only_set_bytes(at, size))
        why = STALE_COPY;
    else if (type == DAT_FILE)
        why = depth + 1 >= RES_MAX_NESTING ? "it is damaged: datafiles nested too deep"
                                           : objects_fit(f, depth + 1);
    else if (type == DAT_FONT)
        why = font_fits(f);
    else if (type == DAT_BITMAP || type == DAT_C_SPRITE || type == DAT_XC_SPRITE) {
        unsigned long bits;
        why = take_be(f, 2, &bits) ? bitmap_fits(f, as_int16(bits), RES_MAX_PICTURE_SIDE)
                                   : CUT_SHORT;
    } else if (type == DAT_RLE_SPRITE)
        why = rle_sprite_fits(f);
    else if (type == DAT_SAMPLE)
        why = sample_fits(f);
    else if (type == DAT_MIDI)
        why = midi_fits(f);
    else // any other type is kept as its bytes
        why = spend(64 + size) ? (take(f, NULL, size) ? NULL : CUT_SHORT) : TOO_BIG;
    // What the loader leaves of the chunk, closing it reads.
    if (!why && !take(f, NULL, bytes_left(f)))
        why = CUT_SHORT;
    pack_fclose_chunk(f);
    return why;
}

// The objects of a datafile: a count, then objects and their properties.
static const char *objects_fit(PACKFILE *f, int depth)
{
    unsigned long count;
    if (!take_be(f, 4, &count))
        return CUT_SHORT;
    if (count > 0x7FFFFFFFUL || !spend(64 + 32 * (long)count))
        return "it is damaged: its object count is out of bounds";
    if (depth == 0 && count == 0)
        return "its first object is not a font";
    for (unsigned long c = 0; c < count;) {
        unsigned long type;
        if (!take_be(f, 4, &type))
            return CUT_SHORT;
        if (type == DAT_PROPERTY) {
            unsigned long name, size;
            if (!take_be(f, 4, &name) || !take_be(f, 4, &size))
                return CUT_SHORT;
            if (as_int32(size) < 0)
                return "it is damaged: a property of negative size";
            if (!spend(64 + (long)size))
                return TOO_BIG;
            if (!take(f, NULL, (long)size))
                return CUT_SHORT;
            continue;
        }
        // Types 0 and -1 select an empty slot of the library's loader table.
        if (type == 0 || type == 0xFFFFFFFFUL)
            return "it is damaged: an object without a type";
        if (depth == 0 && c == 0 && type != (unsigned long)DAT_FONT)
            return "its first object is not a font";
        if (bytes_left(f) < 8)
            return CUT_SHORT;
        const char *why = chunk_fits(f, type, depth);
        if (why)
            return why;
        c++;
    }
    return NULL;
}

static const char *datafile_fits(PACKFILE *f)
{
    if ((f->normal.flags & PACKFILE_FLAG_PACK) && !copies_only_set_bytes(4, RES_MAX_UNPACKED))
        return STALE_COPY;
    unsigned long magic;
    if (!take_be(f, 4, &magic))
        return CUT_SHORT;
    if (magic == V1_DAT_MAGIC)
        return "it is a datafile of the oldest format, which the editor does not read";
    if (magic != (unsigned long)DAT_MAGIC)
        return "it is not a datafile";
    return objects_fit(f, 0);
}

const char *res_check_datafile(const char *path)
{
    PACKFILE *f = open_resource(path, F_READ_PACKED, "it is not a datafile, packed or plain");
    if (!f)
        return reason;
    raw_file = fopen(path, "rb");
    const char *why = raw_file ? datafile_fits(f) : "cannot read it";
    pack_fclose(f);
    if (raw_file)
        fclose(raw_file);
    raw_file = NULL;
    return why;
}

// ---------------------------------------------------------------- WAV

// What the loader skips of a chunk: the rest of its length, or of the file.
static void skip_at_most(PACKFILE *f, long length)
{
    take(f, NULL, length < bytes_left(f) ? length : bytes_left(f));
}

// A "fmt " chunk: the kind of the sound, then bytes the loader skips.
static const char *format_fits(PACKFILE *f, long length, unsigned long *channels,
                               unsigned long *bits)
{
    if (length < 16)
        return "it is damaged: its format chunk is too short";
    unsigned long format, rate, skip;
    if (!take_le(f, 2, &format) || !take_le(f, 2, channels) || !take_le(f, 4, &rate) ||
        !take_le(f, 4, &skip) || !take_le(f, 2, &skip) || !take_le(f, 2, bits))
        return CUT_SHORT;
    if (format != 1 || (*channels != 1 && *channels != 2) || (*bits != 8 && *bits != 16))
        return "it is not 8- or 16-bit PCM sound in one or two channels";
    if (as_int32(rate) < 1 || as_int32(rate) > RES_MAX_SAMPLE_RATE)
        return "it is damaged: its sample rate is out of bounds";
    skip_at_most(f, length - 16);
    return NULL;
}

// A "data" chunk: the loader's count of frames, and the bytes it then reads.
// Each data chunk makes a sample and the loader keeps the last: the others
// would be lost, as would the memory they take.
static const char *sound_fits(PACKFILE *f, long length, unsigned long channels,
                              unsigned long bits, int sounds_before)
{
    long frames = channels == 2 ? (length + 1) / 2 : length;
    if (bits == 16)
        frames /= 2;
    long bytes = bits == 8 ? length : frames * (long)channels * 2;
    if (length < 0 || frames < 1)
        return "it holds no sound";
    if (sounds_before > 0)
        return "it is damaged: it holds more than one sound";
    if (!spend(64 + frames * (long)channels * (long)(bits / 8)))
        return TOO_BIG;
    return take(f, NULL, bytes) ? NULL : CUT_SHORT;
}

// load_wav: "RIFF", a size it ignores, "WAVE", then chunks: "fmt " sets the
// kind of the sound, "data" makes the sample, the rest are skipped.
static const char *wav_fits(PACKFILE *f)
{
    unsigned char head[12];
    if (!take(f, head, 12) || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0)
        return "it is not a RIFF WAVE file";
    int sounds = 0;
    unsigned long channels = 1, bits = 8;
    while (bytes_left(f) >= 4) {
        unsigned char tag[4];
        unsigned long v;
        if (!take(f, tag, 4) || !take_le(f, 4, &v))
            return CUT_SHORT;
        long length = as_int32(v);
        const char *why = NULL;
        if (memcmp(tag, "fmt ", 4) == 0)
            why = format_fits(f, length, &channels, &bits);
        else if (memcmp(tag, "data", 4) == 0)
            why = sound_fits(f, length, channels, bits, sounds++);
        else if (length < 0)
            why = "it is damaged: a chunk of negative length";
        else
            skip_at_most(f, length);
        if (why)
            return why;
    }
    return sounds ? NULL : "it holds no sound";
}

const char *res_check_wav(const char *path)
{
    PACKFILE *f = open_resource(path, F_READ, "cannot read it");
    if (!f)
        return reason;
    const char *why = wav_fits(f);
    pack_fclose(f);
    return why;
}

// ---------------------------------------------------------------- PCX

// load_pcx: a 128-byte header, then each row's run-length data for every
// plane; a 256-colour picture ends in a 12 and its palette.
static const char *pcx_fits(PACKFILE *f)
{
    unsigned char h[128];
    if (!take(f, h, sizeof h))
        return CUT_SHORT;
    if (h[3] != 8 || (h[65] != 1 && h[65] != 3))
        return "it is not a PCX picture of 8 bits a plane in one or three planes";
    long width = (h[8] | h[9] << 8) - (h[4] | h[5] << 8) + 1;
    long height = (h[10] | h[11] << 8) - (h[6] | h[7] << 8) + 1;
    long line = h[66] | h[67] << 8;
    long planes = h[65];
    // Rows shorter than the picture would leave pixels unset.
    if (width < 1 || height < 1 || width > RES_MAX_PICTURE_SIDE || height > RES_MAX_PICTURE_SIDE ||
        line < width || line > RES_MAX_PICTURE_SIDE + 16)
        return "it is damaged: its size is out of bounds";
    // The picture as read, and its copy in the editor's 16-bit colour.
    if (!spend(256 + height * 16 + width * height * (planes + 2)))
        return TOO_BIG;
    // A run that passes the end of a row is cut there.
    for (long row = 0; row < height; row++)
        for (long x = 0; x < line * planes;) {
            unsigned char c;
            if (!take(f, &c, 1))
                return CUT_SHORT;
            if ((c & 0xC0) == 0xC0) {
                x += c & 0x3F;
                if (!take(f, &c, 1))
                    return CUT_SHORT;
            } else
                x++;
        }
    if (planes == 1) {
        // The loader takes the first 12 after the pixels for the palette's mark.
        unsigned char c = 0;
        while (take(f, &c, 1) && c != 12) {
        }
        if (c != 12 || !take(f, NULL, 768))
            return "it is cut short: its palette is missing";
    }
    return NULL;
}

const char *res_check_pcx(const char *path)
{
    PACKFILE *f = open_resource(path, F_READ, "cannot read it");
    if (!f)
        return reason;
    const char *why = pcx_fits(f);
    pack_fclose(f);
    return why;
}
