// 24-bit BMP files of bitmaps: the editor's screenshots and quorlmap's
// renders. The bytes are those the library's save_bmp writes for the same
// bitmap; the file is written in one piece through sys_replace_file.
#ifndef QUORLED_BMP_H
#define QUORLED_BMP_H

#include <allegro.h>

// Bytes of the BMP file of a w x h bitmap: 54 + h rows of 3w padded to 4.
long bmp24_file_size(int w, int h);

// The BMP file of a 15-, 16-, 24- or 32-bit bitmap in a buffer of this
// module's, good until the next call; *size its bytes. NULL with *err an
// errno value.
const unsigned char *bmp24_bytes(BITMAP *bmp, long *size, int *err);

// Writes a 15-, 16-, 24- or 32-bit bitmap as an uncompressed 24-bit BMP,
// replacing the file without following a link or opening anything but a
// regular file. Returns 0, or an errno value (the old file then as it was).
int write_bmp24(const char *path, BITMAP *bmp);

// As write_bmp24, replacing the file with sys_replace_file's flags.
int write_bmp24_with(const char *path, BITMAP *bmp, int flags);

#endif
