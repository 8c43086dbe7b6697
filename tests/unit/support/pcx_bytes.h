// PCX pictures made in the tests by the library's own save_pcx.
#ifndef QUORLED_TEST_PCX_BYTES_H
#define QUORLED_TEST_PCX_BYTES_H

#include <allegro.h>
#include <unistd.h>

#include <string>

#include "file_bytes.h"
#include "temp_files.h"

// A picture written by the library itself; depth 8 gives the 256-colour
// form with its palette at the end, 16 the 24-bit three-plane form.
inline std::string pcx_of(int depth, int w, int h)
{
    set_color_depth(depth);
    BITMAP *b = create_bitmap(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            putpixel(b, x, y, depth == 8 ? (x * 7 + y) & 255 : makecol(x * 3, y * 5, 90));
    PALETTE pal;
    for (int i = 0; i < 256; i++)
        pal[i].r = pal[i].g = pal[i].b = i / 4;
    std::string path = new_temp_file("pcx");
    save_pcx(path.c_str(), b, pal);
    destroy_bitmap(b);
    set_color_depth(16);
    std::string s = read_file(path);
    unlink(path.c_str());
    return s;
}

// The header's window: xmin, ymin, xmax, ymax, 16-bit little-endian.
inline std::string pcx_window(std::string s, int x1, int y1, int x2, int y2)
{
    const int v[4] = {x1, y1, x2, y2};
    for (int i = 0; i < 4; i++) {
        s[4 + 2 * i] = (char)(v[i] & 255);
        s[5 + 2 * i] = (char)(v[i] >> 8);
    }
    return s;
}

#endif
