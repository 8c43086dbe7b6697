// Tiled's map formats for quorlmap: TMX (XML) and Tiled JSON. A level is a
// map of 64 x 40 tiles with one tile layer over two tilesets: "quorl", the
// six blocks in type order (tile 0 is block type 1), and "quorl bytes", one
// tile a byte value, for cells that hold no block type. The Tiled extension
// tiled/quorl-map.js makes the same maps.
#ifndef QUORLED_TILED_H
#define QUORLED_TILED_H

#include <stddef.h>
#include <stdio.h>

#define TILED_BLOCKS_NAME "quorl"
#define TILED_BYTES_NAME "quorl bytes"
// The tilesets' pictures, written beside the map and named relative to it.
#define TILED_BLOCKS_PNG "quorl-tiles.png"
#define TILED_BYTES_PNG "quorl-bytes.png"

#define TILED_PICTURES 2 // the blocks' picture, and the byte tiles' for a map that uses them

#define TILED_WHY_SIZE 200

// Fill every cell of LEVEL from a map in memory. dir is the folder that
// external tilesets are named relative to. A map that is no level (another
// size, not one tile layer, a flipped tile, a tile of no Quorl tileset,
// data that does not decode) leaves LEVEL as it was: 0 with the reason, which
// is "out of memory" when memory ran out before the map could be judged.
int level_from_tmx(const char *text, size_t size, const char *dir, char *why, int why_size);
int level_from_tiled_json(const char *text, size_t size, const char *dir, char *why, int why_size);

// Write LEVEL as a map naming the tilesets' pictures: TMX with CSV data, or
// Tiled JSON with an array of tile ids. 0 on a write error.
int put_level_tmx(FILE *out);
int put_level_tiled_json(FILE *out);

// 1 when a cell of LEVEL holds no block type, so the map uses the byte tiles.
int level_has_byte_cells(void);

// The format table's entries. Readers fill every cell of LEVEL; writers also
// write the tilesets' pictures beside the map file they write (a link's
// target), and nothing when the map cannot be written. 0 after a message
// naming the file; a reader given refused tells there, unreported, why a map
// it read is no level (running out of memory is reported, never told there).
struct level_refusal;
int read_tmx_file(const char *path, struct level_refusal *refused);
int write_tmx_file(const char *path);
int read_tiled_json_file(const char *path, struct level_refusal *refused);
int write_tiled_json_file(const char *path);

// Into out (SYS_PATH_SIZE bytes) the path of tile picture i (0 to
// TILED_PICTURES - 1) that writing a map to path would write: beside the
// file path's links lead to. 0 when it has no place (the map's write would
// fail before any picture is written).
int tiled_picture_path(const char *path, int i, char *out);

#endif
