// The library's 16-bit colours as 8-bit red, green and blue, as getr16 and
// its kin give them, for the BMP and PNG writers: a table filled one colour
// at a time as colours are met (a level picture holds a few hundred).
#ifndef QUORLED_RGB565_H
#define QUORLED_RGB565_H

#define RGB565_UNMADE 0xFFFFFFFFu

extern unsigned RGB565[65536]; // red | green << 8 | blue << 16, or RGB565_UNMADE

// Readies the table for the current 16-bit pixel format (emptied should it
// have changed); call before the pixels of a bitmap. Returns a number that
// tells the formats apart.
int rgb565_ready(void);

// Fills in and returns the table's entry of a 16-bit value.
unsigned rgb565_make(unsigned c);

// red | green << 8 | blue << 16 of a 16-bit value.
static inline unsigned rgb565(unsigned c)
{
    unsigned v = RGB565[c];
    return v != RGB565_UNMADE ? v : rgb565_make(c);
}

#endif
