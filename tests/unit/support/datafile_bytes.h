// Allegro datafiles made in the tests: byte by byte (objects, fonts,
// bitmaps, RLE sprites) or through the library's own packfile writer.
#ifndef QUORLED_TEST_DATAFILE_BYTES_H
#define QUORLED_TEST_DATAFILE_BYTES_H

#include <allegro.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "bytes.h"
#include "file_bytes.h"
#include "temp_files.h"

// One object's chunk: its type, then its size twice (uncompressed).
inline std::string chunk(const std::string &type, const std::string &body)
{
    return type + be32(body.size()) + be32(body.size()) + body;
}

// The objects of a datafile: their count, then each (type, body).
inline std::string objects(const std::vector<std::pair<std::string, std::string>> &list)
{
    std::string s = be32(list.size());
    for (auto &o : list)
        s += chunk(o.first, o.second);
    return s;
}

// An uncompressed datafile of (type, body) objects.
inline std::string datafile(const std::vector<std::pair<std::string, std::string>> &list)
{
    return "slh.ALL." + objects(list);
}

// One range of a font, glyphs 32..127 of 8 x 8: one bit a pixel (depth
// byte 1 or 255) or a bitmap of that depth (0 is 8). The first glyph may
// have another size.
inline std::string font_range(int depth, unsigned first_w = 8, unsigned first_h = 8)
{
    std::string s = (char)depth + be32(32) + be32(127);
    int bytes = depth == 0 || depth == 8 ? 1 : depth == 15 || depth == 16 ? 2 : 3;
    for (int g = 32; g <= 127; g++) {
        unsigned w = g == 32 ? first_w : 8, h = g == 32 ? first_h : 8;
        size_t size = depth == 1 || depth == 255 ? (w + 7) / 8 * h : (size_t)w * h * bytes;
        s += be16(w) + be16(h) + std::string(size, (char)(g & 0x55));
    }
    return s;
}

// A font object of the current format with one range.
inline std::string font_body(int depth, unsigned first_w = 8, unsigned first_h = 8)
{
    return be16(0) + be16(1) + font_range(depth, first_w, first_h);
}

// Offsets in datafile({{"FONT", font_body(...)}}).
const int FONT_DEPTH_AT = 12 + 12 + 4; // datafile and chunk headers, height, ranges
const int LAST_GLYPH_AT = FONT_DEPTH_AT + 5;

// A font of the older proportional format: 95 8-bit glyph bitmaps, the
// first of w x h.
inline std::string proportional_font_body(unsigned first_w, unsigned first_h)
{
    std::string s = be16(0xFFFF);
    for (int g = 0; g < 95; g++) {
        unsigned w = g ? 6 : first_w, h = g ? 8 : first_h;
        s += be16(w) + be16(h) + std::string((size_t)w * h, (char)g);
    }
    return s;
}

// A bitmap object (also the body of a compiled sprite) of the given depth.
inline std::string bitmap_body(int bits, unsigned w, unsigned h)
{
    int bytes = abs(bits) == 8 ? 1 : abs(bits) <= 16 ? 2 : 3 + (bits < 0);
    return be16((unsigned)bits) + be16(w) + be16(h) + std::string((size_t)w * h * bytes, 'p');
}

// An 8-bit RLE sprite of 4 x 2: rows of runs (positive: pixels follow),
// skips (negative) and 0 at each row's end.
inline std::string rle_body(const std::string &runs, long size)
{
    return be16(8) + be16(4) + be16(2) + be32((unsigned long)size) + runs;
}

const std::string RLE_RUNS = std::string("\x02\x05\x06\xfe\x00\xfc\x00", 7);

// A datafile of one object written by the library's own packfile writer:
// the whole file compressed, or only the object's chunk (or both).
inline std::string packed_datafile(const std::string &type, const std::string &body,
                                   bool whole_file, bool chunk_too = false)
{
    std::string path = new_temp_file("dat");
    PACKFILE *f = pack_fopen(path.c_str(), whole_file ? F_WRITE_PACKED : F_WRITE_NOPACK);
    pack_mputl(DAT_MAGIC, f);
    pack_mputl(1, f);
    pack_mputl(DAT_ID(type[0], type[1], type[2], type[3]), f);
    PACKFILE *c = pack_fopen_chunk(f, !whole_file || chunk_too);
    pack_fwrite(body.data(), body.size(), c);
    pack_fclose_chunk(c);
    pack_fclose(f);
    std::string s = read_file(path);
    unlink(path.c_str());
    return s;
}

#endif
