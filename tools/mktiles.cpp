// mktiles RESDIR OUTDIR
// Draws the pictures of the Tiled extension's two tilesets, quorl-tiles.png
// (the six blocks from the sprite sheet in RESDIR) and quorl-bytes.png (one
// tile a byte value), into OUTDIR, as quorlmap draws them beside the maps it
// writes. The extension's installer puts them beside the extension, where
// Tiled finds them whenever a map names them: on a paste as much as on a load.
#include <allegro.h>
#include <stdio.h>

#include "level_picture.h"
#include "picture_tool.h"
#include "png_out.h"
#include "sys_file.h"
#include "sys_path.h"
#include "sys_report.h"
#include "tiled.h"

static void write_tile_picture(const char *dir, const char *name, BITMAP *bmp)
{
    char path[SYS_PATH_SIZE];
    if (!bmp)
        sys_fatal("out of memory drawing %s", name);
    if (snprintf(path, sizeof path, "%s/%s", dir, name) >= (int)sizeof path)
        sys_fatal("%s/%s: the path is too long", dir, name);
    int err = write_png_rgb(path, bmp);
    if (err)
        sys_fatal("cannot write %s: %s", path, sys_file_error(err));
    destroy_bitmap(bmp);
}

int main(int argc, char **argv)
{
    SYS_PROGRAM = "mktiles";
    if (argc != 3)
        sys_fatal("usage: mktiles RESDIR OUTDIR");
    start_picture_tool(argv[1]);
    write_tile_picture(argv[2], TILED_BLOCKS_PNG, block_strip());
    write_tile_picture(argv[2], TILED_BYTES_PNG, byte_tiles());
    return 0;
}
