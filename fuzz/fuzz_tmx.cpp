// libFuzzer target for the Tiled map readers. Each input is read as a TMX
// map and as a Tiled JSON map (each fails fast on the other's text). A
// refused map must say why and leave the whole level array as it was; an
// accepted one must change only the cells, and the grid it gives must come
// back unchanged through both writers and readers. External tilesets
// resolve in a folder of TSX and JSON tilesets made at start, the names the
// seeds use.
#include "level.h"
#include "tiled.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_target.h"

typedef int (*map_reader)(const char *, size_t, const char *, char *, int);
typedef signed char Grid[LEVEL_ROWS + 1][LEVEL_ROW_BYTES];

static const struct {
    const char *name, *text;
} TILESETS[] = {
    {"quorl.tsx", "<?xml version=\"1.0\"?>\n<tileset name=\"quorl\" tilewidth=\"10\" tileheight=\"10\" "
                  "tilecount=\"6\" columns=\"6\"><image source=\"quorl-tiles.png\" width=\"60\" height=\"10\"/>"
                  "</tileset>\n"},
    {"bytes.tsx", "<?xml version=\"1.0\"?>\n<tileset name=\"quorl bytes\" tilewidth=\"10\" tileheight=\"10\" "
                  "tilecount=\"256\" columns=\"16\"><image source=\"quorl-bytes.png\"/></tileset>\n"},
    {"quorl.tsj", "{ \"type\":\"tileset\", \"name\":\"quorl\", \"tilecount\":6, \"image\":\"quorl-tiles.png\" }\n"},
    {"bytes.tsj", "{ \"type\":\"tileset\", \"name\":\"quorl bytes\", \"tilecount\":256 }\n"},
    {"missing-picture.tsx", "<tileset name=\"quorl\" tilecount=\"0\" columns=\"0\"/>\n"},
};

static void fill_pattern(Grid g)
{
    for (int r = 0; r <= LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_ROW_BYTES; c++)
            g[r][c] = (signed char)(r * 31 + c * 7 + 0x40);
}

// Cells may change; the row past the last and each row's spare bytes not.
static void check_outside_cells(const Grid before)
{
    for (int r = 0; r <= LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_ROW_BYTES; c++)
            if ((r == LEVEL_ROWS || c >= LEVEL_COLS) && LEVEL[r][c] != before[r][c])
                fail("a byte outside the cells changed");
}

static std::string written(int (*write)(FILE *))
{
    char *buf = NULL;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    if (!f || !write(f))
        fail("writer failed");
    fclose(f);
    std::string s(buf, size);
    free(buf);
    return s;
}

// The grid through a writer and a reader again, onto a grid of other bytes.
static void round_trip(const Grid got, int (*write)(FILE *), map_reader read)
{
    memcpy(LEVEL, got, sizeof(Grid));
    std::string text = written(write);
    Grid before;
    fill_pattern(before);
    memcpy(LEVEL, before, sizeof(Grid));
    char why[TILED_WHY_SIZE] = "";
    if (!read(text.data(), text.size(), temp_dir.c_str(), why, sizeof why)) {
        fprintf(stderr, "fuzz_tmx: %s\n", why);
        fail("the writer's map was refused");
    }
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            if (LEVEL[r][c] != got[r][c])
                fail("a cell changed through a writer and a reader");
}

static void read_one(const uint8_t *data, size_t size, map_reader read)
{
    Grid before;
    fill_pattern(before);
    memcpy(LEVEL, before, sizeof(Grid));
    char why[TILED_WHY_SIZE];
    memset(why, 0, sizeof why);
    int ok = read((const char *)data, size, temp_dir.c_str(), why, sizeof why);
    check_outside_cells(before);
    if (!ok) {
        if (!why[0])
            fail("a refusal without a reason");
        if (memcmp(LEVEL, before, sizeof(Grid)) != 0)
            fail("a refused map changed the level");
        return;
    }
    Grid got;
    memcpy(got, LEVEL, sizeof(Grid));
    round_trip(got, put_level_tmx, level_from_tmx);
    round_trip(got, put_level_tiled_json, level_from_tiled_json);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    read_one(data, size, level_from_tmx);
    read_one(data, size, level_from_tiled_json);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_temp_dir("fuzz-tmx");
    for (const auto &t : TILESETS)
        write_file(temp_dir + "/" + t.name, t.text, strlen(t.text));
    return 0;
}
