// The table of 16-bit colours as bytes. Made whole, it cost a picture as
// much as converting it; filled as colours are met, a few hundred calls.
#include "rgb565.h"

#include <allegro.h>
#include <string.h>

unsigned RGB565[65536];
static int table_format = -1;

int rgb565_ready(void)
{
    int format = _rgb_r_shift_16 | _rgb_g_shift_16 << 5 | _rgb_b_shift_16 << 10;
    if (format != table_format) {
        memset(RGB565, 0xFF, sizeof RGB565);
        table_format = format;
    }
    return format;
}

unsigned rgb565_make(unsigned c)
{
    RGB565[c] = (unsigned)getr16((int)c) | (unsigned)getg16((int)c) << 8 |
                (unsigned)getb16((int)c) << 16;
    return RGB565[c];
}
