// quorlmap's pictures of a grid: drawn into DBUF by the display module as the
// frame loop draws it, enlarged by whole pixels, written as PNG or BMP; and
// the tile pictures of its Tiled maps.
#ifndef QUORLED_LEVEL_PICTURE_H
#define QUORLED_LEVEL_PICTURE_H

#include <allegro.h>
#include <stdio.h>

#define PICTURE_CURSOR 1 // the cursor marker on XPOS, YPOS
#define PICTURE_FRAME 2  // the whole 640 x 480 frame, HUD included

#define PICTURE_MAX_SCALE 8

// A cell's side in a picture at scale 1, and a tile's in the tile pictures.
#define PICTURE_TILE_PX 10

// Loads what the picture needs from the data folder, once: the sprite sheet,
// for a frame also the font and the HUD bar. 0 after a message naming the file.
int ready_picture(int flags);

// Draws the grid into DBUF (created on first use) as the editor's frame
// loop does: background, blocks, then the marker and the HUD as flags say.
void draw_picture(int flags);

// DBUF's level area (640 x 400) or whole frame, scale times as big: a new
// bitmap for the caller to destroy; at scale 1 a sub-bitmap of DBUF, its
// pixels DBUF's own.
BITMAP *picture_bitmap(int flags, int scale);

// The top h rows of from, each pixel a scale x scale square, into to with
// their top-left corner at (x, y); both 16-bit memory bitmaps, to big enough.
void enlarge_into(BITMAP *from, int h, BITMAP *to, int x, int y, int scale);

// Draws an outline around cell (column, row) of a picture at scale 1.
void outline_cell(BITMAP *bmp, int column, int row, int color);

// The tile pictures of Tiled's tilesets, new bitmaps for the caller to
// destroy (NULL when memory ran out). block_strip: the blocks of types 1 to
// 6 side by side, in the sprite sheet's own colours as the editor draws them
// (ready_picture(0) first). byte_tiles: a tile for each byte value, 16 in a row, its
// value in hex digits, in magenta for a byte the level file can leave in a
// cell, else in grey, as the Tiled extension draws them.
BITMAP *block_strip(void);
BITMAP *byte_tiles(void);

// 1 when path ends in .png or .bmp.
int is_picture_path(const char *path);

// Writes bmp (NULL: it could not be made) by path's ending, .png an 8-bit RGB
// PNG, else the screenshots' 24-bit BMP, replacing the file in one piece with
// sys_replace_file's replace_flags, and destroys it. 0 after a message naming
// the file.
int write_picture(const char *path, BITMAP *bmp, int replace_flags);

// The grid drawn (draw_picture) and its picture (picture_bitmap) written as
// every file the user names is written: a link's target replaced, the link
// kept. 0 after a message naming the file.
int write_level_picture(const char *path, int flags, int scale);

// Writes bmp (NULL: it could not be made) to out as a picture of the kind
// ending names (".png", else BMP) and destroys it; 0 when it could not be
// made or encoded (a write error shows in ferror(out)).
int put_picture(FILE *out, const char *ending, BITMAP *bmp);

// The grid drawn (draw_picture) and written to out as put_picture does; 0
// after a message when a resource is missing, else as put_picture.
int put_level_picture(FILE *out, const char *ending, int flags, int scale);

#endif
