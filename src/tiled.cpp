// TMX and Tiled JSON maps of a level. Both readers reduce a map to the same
// three things, its size, its tilesets and the tile ids of its one tile
// layer, and one mapping turns those ids into cells, so the two formats
// accept and refuse alike.
#include "tiled.h"

#include <errno.h>
#include <jansson.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <pugixml.hpp>

#include "display.h"
#include "level.h"
#include "level_input.h"
#include "level_picture.h"
#include "shown_name.h"
#include "sys_file.h"
#include "sys_path.h"
#include "sys_report.h"

#define MAP_TILES (LEVEL_COLS * LEVEL_ROWS)
#define MAX_TILESETS 16
#define TILE_PX PICTURE_TILE_PX // the tilesets' pictures are level_picture's

// Tiled keeps a tile's flips and rotation in the top bits of its id.
#define GID_FLAGS 0xF0000000u

#define BLOCK_TILES (BLOCK_TYPES - 1)
#define BYTES_FIRSTGID (1 + BLOCK_TILES)

// A level's map in its widest form (Tiled's old XML tile list, an element a
// tile) is under 64 KiB; four times that leaves room for whatever else Tiled
// keeps in it, and bounds what the parsers build from any file.
#define MAP_FILE_MAX ((size_t)256 << 10)
// A tileset is a few hundred bytes: a name, a tile count and a picture.
#define TILESET_FILE_MAX ((size_t)64 << 10)

enum tileset_kind { TILESET_OTHER, TILESET_BLOCKS, TILESET_BYTES };

struct tileset {
    unsigned long firstgid;
    long tilecount; // -1 when the map does not say
    char name[64];
    enum tileset_kind kind;
};

// What a map is, as far as a level needs it.
struct map_parts {
    long width, height;
    int infinite;
    int tile_layers;
    struct tileset tileset[MAX_TILESETS];
    int tilesets;
    uint32_t gid[MAP_TILES];
};

static int fail(char *why, int why_size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

static int fail(char *why, int why_size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(why, (size_t)why_size, fmt, ap);
    va_end(ap);
    return 0;
}

// Set when a read failed for want of memory: the map was never judged.
static int lacked_memory;

static int no_memory(char *why, int why_size)
{
    lacked_memory = 1;
    return fail(why, why_size, "out of memory");
}

// jansson words some failed allocations as syntax errors ("invalid token"):
// its allocations come here, so that such a failure is known for what it is.
static void *tracked_malloc(size_t size)
{
    void *p = malloc(size);
    if (!p)
        lacked_memory = 1;
    return p;
}

static const char *file_part(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Known by name, or by the picture it cuts its tiles from, as Tiled names a
// tileset made from a picture after the picture's file.
static enum tileset_kind kind_of(const char *name, const char *image)
{
    if (strcmp(name, TILED_BLOCKS_NAME) == 0 || strcmp(file_part(image), TILED_BLOCKS_PNG) == 0)
        return TILESET_BLOCKS;
    if (strcmp(name, TILED_BYTES_NAME) == 0 || strcmp(file_part(image), TILED_BYTES_PNG) == 0)
        return TILESET_BYTES;
    return TILESET_OTHER;
}

static void set_tileset(struct tileset *ts, unsigned long firstgid, const char *name, long tilecount,
                        const char *image)
{
    ts->firstgid = firstgid;
    ts->tilecount = tilecount;
    snprintf(ts->name, sizeof ts->name, "%s", name);
    ts->kind = kind_of(name, image);
}

// ------------------------------------------------------------ ids to cells

static const struct tileset *tileset_of(const struct map_parts *m, uint32_t gid)
{
    const struct tileset *best = NULL;
    for (int i = 0; i < m->tilesets; i++)
        if (m->tileset[i].firstgid <= gid && (!best || m->tileset[i].firstgid > best->firstgid))
            best = &m->tileset[i];
    return best;
}

// The cell a tile id stands for, or 0 with the reason.
static int cell_of(const struct map_parts *m, uint32_t gid, int column, int row, signed char *cell,
                   char *why, int why_size)
{
    if (gid & GID_FLAGS)
        return fail(why, why_size, "column %d, row %d: a flipped or rotated tile, which the editor cannot show",
                    column, row);
    if (gid == 0) {
        *cell = 0;
        return 1;
    }
    const struct tileset *ts = tileset_of(m, gid);
    if (!ts)
        return fail(why, why_size, "column %d, row %d: tile id %lu belongs to no tileset", column, row,
                    (unsigned long)gid);
    unsigned long local = gid - ts->firstgid;
    if (ts->tilecount == 0) // what Tiled writes for a tileset whose picture it did not find
        return fail(why, why_size, "column %d, row %d: tileset \"%s\" has no tiles (was its picture missing?)",
                    column, row, ts->name);
    if (ts->tilecount >= 0 && local >= (unsigned long)ts->tilecount)
        return fail(why, why_size, "column %d, row %d: tile id %lu is past the %ld tiles of tileset \"%s\"",
                    column, row, (unsigned long)gid, ts->tilecount, ts->name);
    switch (ts->kind) {
    case TILESET_BLOCKS:
        if (local >= BLOCK_TILES)
            return fail(why, why_size, "column %d, row %d: tile %lu of tileset \"%s\" is none of the six blocks",
                        column, row, local, ts->name);
        *cell = (signed char)(local + 1);
        return 1;
    case TILESET_BYTES:
        // Bytes 0..6 would be block types, which Tiled showed as no block.
        if (local < BLOCK_TYPES || local > 255)
            return fail(why, why_size,
                        "column %d, row %d: byte tile %02lX of tileset \"%s\" would be %s; "
                        "blocks are the tiles of \"" TILED_BLOCKS_NAME "\"",
                        column, row, local, ts->name, local < BLOCK_TYPES ? "a block type" : "no byte");
        *cell = (signed char)local;
        return 1;
    default:
        return fail(why, why_size,
                    "column %d, row %d: tile %lu of tileset \"%s\", which is no Quorl tileset "
                    "(\"" TILED_BLOCKS_NAME "\", \"" TILED_BYTES_NAME "\")",
                    column, row, local, ts->name);
    }
}

// Checks the whole map, then fills LEVEL: a refused map changes no cell.
static int level_from_parts(const struct map_parts *m, char *why, int why_size)
{
    if (m->infinite)
        return fail(why, why_size, "an infinite map; a level is %d x %d tiles", LEVEL_COLS, LEVEL_ROWS);
    if (m->width != LEVEL_COLS || m->height != LEVEL_ROWS)
        return fail(why, why_size, "the map is %ld x %ld tiles; a level is %d x %d", m->width, m->height,
                    LEVEL_COLS, LEVEL_ROWS);
    if (m->tile_layers != 1)
        return fail(why, why_size, "the map has %d tile layers; a level has one tile layer", m->tile_layers);
    static signed char cells[LEVEL_ROWS][LEVEL_COLS];
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            if (!cell_of(m, m->gid[r * LEVEL_COLS + c], c, r, &cells[r][c], why, why_size))
                return 0;
    for (y = 0; y < LEVEL_ROWS; y++)
        for (x = 0; x < LEVEL_COLS; x++)
            LEVEL[y][x] = cells[y][x];
    return 1;
}

// ------------------------------------------------------------ layer data

// Decimal ids separated by commas and white space, exactly one a tile.
static int gids_from_csv(const char *s, uint32_t *gid, char *why, int why_size)
{
    int n = 0;
    for (;;) {
        while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
            s++;
        if (!*s)
            break;
        if (*s < '0' || *s > '9')
            return fail(why, why_size, "CSV layer data: '%c' where a tile id should be", *s);
        unsigned long long v = 0;
        while (*s >= '0' && *s <= '9') {
            v = v * 10 + (unsigned)(*s++ - '0');
            if (v > 0xFFFFFFFFull)
                return fail(why, why_size, "CSV layer data: tile id %d is too big", n + 1);
        }
        if (n == MAP_TILES)
            return fail(why, why_size, "CSV layer data: more than %d tile ids", MAP_TILES);
        gid[n++] = (uint32_t)v;
        while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
            s++;
        if (*s == ',')
            s++;
        else if (*s)
            return fail(why, why_size, "CSV layer data: '%c' after tile id %d", *s, n);
    }
    if (n != MAP_TILES)
        return fail(why, why_size, "CSV layer data: %d tile ids, not %d", n, MAP_TILES);
    return 1;
}

static int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Decodes base64 (white space skipped) into a buffer the caller frees.
static unsigned char *from_base64(const char *s, size_t *size, char *why, int why_size)
{
    size_t len = strlen(s);
    unsigned char *out = (unsigned char *)malloc(len / 4 * 3 + 3);
    if (!out) {
        no_memory(why, why_size);
        return NULL;
    }
    size_t n = 0;
    unsigned bits = 0;
    int have = 0, ended = 0;
    for (; *s; s++) {
        if (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
            continue;
        if (*s == '=') {
            ended = 1;
            continue;
        }
        int v = base64_value(*s);
        if (v < 0 || ended) {
            free(out);
            fail(why, why_size, "base64 layer data: '%c' is no base64", *s);
            return NULL;
        }
        bits = (bits << 6) | (unsigned)v;
        have += 6;
        if (have >= 8) {
            have -= 8;
            out[n++] = (unsigned char)(bits >> have);
        }
    }
    *size = n;
    return out;
}

// Inflates zlib or gzip data into exactly `want` bytes.
static int inflate_exactly(const unsigned char *in, size_t size, unsigned char *out, size_t want, char *why,
                           int why_size)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    int rc = inflateInit2(&z, 15 + 32); // 32: zlib or gzip, by the header
    if (rc == Z_MEM_ERROR)
        return no_memory(why, why_size);
    if (rc != Z_OK)
        return fail(why, why_size, "compressed layer data: zlib cannot start");
    static unsigned char spare[1];
    z.next_in = (Bytef *)in;
    z.avail_in = (uInt)size;
    z.next_out = out;
    z.avail_out = (uInt)want;
    rc = inflate(&z, Z_FINISH);
    if (rc == Z_MEM_ERROR) {
        inflateEnd(&z);
        return no_memory(why, why_size);
    }
    if (rc == Z_BUF_ERROR && z.avail_out == 0) {
        z.next_out = spare; // only to tell a longer stream from a damaged one
        z.avail_out = sizeof spare;
        rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        return fail(why, why_size, "compressed layer data: more than %d tiles%s", MAP_TILES,
                    rc == Z_DATA_ERROR ? ", and damaged" : "");
    }
    size_t got = want - z.avail_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return fail(why, why_size, "compressed layer data: damaged or cut short (%s)",
                    z.msg ? z.msg : "no end of stream");
    if (got != want)
        return fail(why, why_size, "compressed layer data: %zu bytes, not the %zu of %d tiles", got, want,
                    MAP_TILES);
    return 1;
}

// Tile ids as base64 of 32-bit little-endian numbers, compressed or not.
static int gids_from_base64(const char *text, const char *compression, uint32_t *gid, char *why,
                            int why_size)
{
    if (*compression && strcmp(compression, "zlib") != 0 && strcmp(compression, "gzip") != 0)
        return fail(why, why_size,
                    "layer data compressed with %s; CSV, base64 and base64 with zlib or gzip are read",
                    compression);
    size_t size;
    unsigned char *raw = from_base64(text, &size, why, why_size);
    if (!raw)
        return 0;
    static unsigned char bytes[MAP_TILES * 4];
    int ok = 1;
    if (*compression)
        ok = inflate_exactly(raw, size, bytes, sizeof bytes, why, why_size);
    else if (size != sizeof bytes)
        ok = fail(why, why_size, "base64 layer data: %zu bytes, not the %zu of %d tiles", size, sizeof bytes,
                  MAP_TILES);
    else
        memcpy(bytes, raw, size);
    free(raw);
    if (!ok)
        return 0;
    for (int i = 0; i < MAP_TILES; i++)
        gid[i] = (uint32_t)bytes[4 * i] | (uint32_t)bytes[4 * i + 1] << 8 | (uint32_t)bytes[4 * i + 2] << 16 |
                 (uint32_t)bytes[4 * i + 3] << 24;
    return 1;
}

// ------------------------------------------------------------ reading files

// Reads a tileset (firstgid left 0) from a file's text; 0 with the reason.
typedef int (*tileset_parser)(const char *text, size_t size, struct tileset *ts, char *why, int why_size);

// The external tilesets this map named, each read once: a map may name one
// file in all its tilesets.
static struct {
    char path[SYS_PATH_SIZE];
    struct tileset ts;
} tileset_file[MAX_TILESETS];
static int tileset_files;

// The tileset in the file at path; 0 with the reason. The map names the
// file, so a device or a FIFO there must neither hang the reader nor fill
// memory.
static int read_tileset_file(const char *path, tileset_parser parse, struct tileset *ts, char *why, int why_size)
{
    size_t size;
    int err;
    char *text = sys_read_bounded_file(path, TILESET_FILE_MAX, &size, &err);
    if (!text && err == ENOMEM)
        return no_memory(why, why_size);
    if (!text && err == EFBIG)
        return fail(why, why_size, "tileset %s is over %zu KiB, far more than a tileset needs", path,
                    TILESET_FILE_MAX >> 10);
    if (!text)
        return fail(why, why_size, "tileset %s cannot be read: %s", path, sys_file_error(err));
    char reason[TILED_WHY_SIZE];
    int ok = parse(text, size, ts, reason, sizeof reason);
    free(text);
    if (!ok)
        return lacked_memory ? no_memory(why, why_size) : fail(why, why_size, "tileset %s: %s", path, reason);
    return 1;
}

// An external tileset, named by its path from the map's folder.
static int tileset_from_file(const char *path, unsigned long firstgid, tileset_parser parse, struct tileset *ts,
                             char *why, int why_size)
{
    int i = 0;
    while (i < tileset_files && strcmp(tileset_file[i].path, path) != 0)
        i++;
    if (i == tileset_files) {
        if (i == MAX_TILESETS) // the map has more tilesets than it may
            return fail(why, why_size, "more than %d tilesets", MAX_TILESETS);
        if (!read_tileset_file(path, parse, &tileset_file[i].ts, why, why_size))
            return 0;
        snprintf(tileset_file[i].path, sizeof tileset_file[i].path, "%s", path);
        tileset_files++;
    }
    *ts = tileset_file[i].ts;
    ts->firstgid = firstgid;
    return 1;
}

// ------------------------------------------------------------ TMX

static const char *attr(pugi::xml_node node, const char *name)
{
    return node.attribute(name).as_string("");
}

// A whole decimal attribute, or `absent` when the node has none.
static int attr_long(pugi::xml_node node, const char *name, long absent, long *v, char *why, int why_size)
{
    pugi::xml_attribute a = node.attribute(name);
    if (!a) {
        *v = absent;
        return 1;
    }
    char *end;
    errno = 0;
    *v = strtol(a.value(), &end, 10);
    if (end == a.value() || *end || errno)
        return fail(why, why_size, "<%s %s=\"%s\">: not a whole number", node.name(), name, a.value());
    return 1;
}

// 0 when the joined path does not fit: a cut path would name another file.
static int join_path(char *out, size_t size, const char *dir, const char *name)
{
    int n;
    if (name[0] == '/' || !dir || !*dir)
        n = snprintf(out, size, "%s", name);
    else
        n = snprintf(out, size, "%s/%s", dir, name);
    return n >= 0 && (size_t)n < size;
}

// The path of the external tileset that source names relative to the map's
// folder dir; 0 with the reason.
static int tileset_path(char *path, const char *dir, const char *source, char *why, int why_size)
{
    if (!join_path(path, SYS_PATH_SIZE, dir, source))
        return fail(why, why_size, "tileset %s: the path is too long", source);
    return 1;
}

// A <tileset> element's name, tile count and picture, in a map or a TSX file.
static int tileset_from_xml(pugi::xml_node node, unsigned long firstgid, struct tileset *ts, char *why,
                            int why_size)
{
    long tilecount;
    if (!attr_long(node, "tilecount", -1, &tilecount, why, why_size))
        return 0;
    set_tileset(ts, firstgid, attr(node, "name"), tilecount, attr(node.child("image"), "source"));
    return 1;
}

// An external TSX tileset's text, which a TMX or a JSON map may name.
static int tileset_from_tsx(const char *text, size_t size, struct tileset *ts, char *why, int why_size)
{
    pugi::xml_document tsx;
    pugi::xml_parse_result res = tsx.load_buffer(text, size);
    if (res.status == pugi::status_out_of_memory)
        return no_memory(why, why_size);
    if (!res)
        return fail(why, why_size, "%s", res.description());
    pugi::xml_node node = tsx.child("tileset");
    if (!node)
        return fail(why, why_size, "no <tileset> in it");
    return tileset_from_xml(node, 0, ts, why, why_size);
}

static int tmx_tileset(pugi::xml_node node, const char *dir, struct tileset *ts, char *why, int why_size)
{
    long firstgid;
    if (!attr_long(node, "firstgid", -1, &firstgid, why, why_size))
        return 0;
    if (firstgid < 1)
        return fail(why, why_size, "a <tileset> without a firstgid of 1 or more");
    const char *source = attr(node, "source");
    if (!*source)
        return tileset_from_xml(node, (unsigned long)firstgid, ts, why, why_size);
    char path[SYS_PATH_SIZE]; // an external tileset: its name and tiles are in its own file
    return tileset_path(path, dir, source, why, why_size) &&
           tileset_from_file(path, (unsigned long)firstgid, tileset_from_tsx, ts, why, why_size);
}

// The id of Tiled's old <tile gid="..."/> element, by the rules of CSV data:
// decimal digits within 32 bits, nothing else. No gid is an empty tile, as
// Tiled writes it.
static int tile_element_gid(pugi::xml_node tile, int n, uint32_t *gid, char *why, int why_size)
{
    pugi::xml_attribute a = tile.attribute("gid");
    const char *s = a.value();
    unsigned long long v = 0;
    *gid = 0;
    if (!a)
        return 1;
    if (!*s)
        return fail(why, why_size, "XML layer data: tile %d has an empty gid", n + 1);
    for (; *s >= '0' && *s <= '9'; s++)
        if ((v = v * 10 + (unsigned)(*s - '0')) > 0xFFFFFFFFull)
            return fail(why, why_size, "XML layer data: tile %d: tile id %.24s is too big", n + 1,
                        a.value());
    if (*s)
        return fail(why, why_size, "XML layer data: tile %d: gid \"%.24s\" is no tile id", n + 1,
                    a.value());
    *gid = (uint32_t)v;
    return 1;
}

static int tmx_layer_data(pugi::xml_node layer, uint32_t *gid, char *why, int why_size)
{
    long w, h;
    if (!attr_long(layer, "width", -1, &w, why, why_size) || !attr_long(layer, "height", -1, &h, why, why_size))
        return 0;
    if (w != LEVEL_COLS || h != LEVEL_ROWS)
        return fail(why, why_size, "tile layer \"%s\" is %ld x %ld tiles; a level is %d x %d", attr(layer, "name"),
                    w, h, LEVEL_COLS, LEVEL_ROWS);
    pugi::xml_node data = layer.child("data");
    if (!data)
        return fail(why, why_size, "tile layer \"%s\" has no <data>", attr(layer, "name"));
    if (data.child("chunk"))
        return fail(why, why_size, "tile layer \"%s\" is stored in chunks, as an infinite map's", attr(layer, "name"));
    const char *encoding = attr(data, "encoding");
    if (strcmp(encoding, "csv") == 0)
        return gids_from_csv(data.child_value(), gid, why, why_size);
    if (strcmp(encoding, "base64") == 0)
        return gids_from_base64(data.child_value(), attr(data, "compression"), gid, why, why_size);
    if (*encoding)
        return fail(why, why_size, "layer data encoded as %s; CSV and base64 are read", encoding);
    int n = 0; // Tiled's old form: one <tile gid="..."/> a tile
    for (pugi::xml_node t = data.child("tile"); t; t = t.next_sibling("tile")) {
        if (n == MAP_TILES)
            return fail(why, why_size, "XML layer data: more than %d tiles", MAP_TILES);
        if (!tile_element_gid(t, n, &gid[n], why, why_size))
            return 0;
        n++;
    }
    if (n != MAP_TILES)
        return fail(why, why_size, "XML layer data: %d tiles, not %d", n, MAP_TILES);
    return 1;
}

// The node after n in document order among map's layers and groups, not
// entering n when it is no group.
static pugi::xml_node next_layer_node(pugi::xml_node map, pugi::xml_node n)
{
    if (strcmp(n.name(), "group") == 0 && n.first_child())
        return n.first_child();
    while (n != map && !n.next_sibling())
        n = n.parent();
    return n == map ? pugi::xml_node() : n.next_sibling();
}

// Tile layers at any depth of groups; the first one's data goes to m. A walk
// without recursion: pugixml nests a million groups in a 16 MB file, which
// a recursive walk would overflow the stack for.
static int tmx_layers(pugi::xml_node map, struct map_parts *m, char *why, int why_size)
{
    for (pugi::xml_node n = map.first_child(); n; n = next_layer_node(map, n))
        if (strcmp(n.name(), "layer") == 0 && ++m->tile_layers == 1 && !tmx_layer_data(n, m->gid, why, why_size))
            return 0;
    return 1;
}

int level_from_tmx(const char *text, size_t size, const char *dir, char *why, int why_size)
{
    lacked_memory = 0;
    tileset_files = 0;
    pugi::xml_document doc;
    pugi::xml_parse_result res = doc.load_buffer(text, size);
    if (res.status == pugi::status_out_of_memory)
        return no_memory(why, why_size);
    if (!res)
        return fail(why, why_size, "not XML: %s at byte %ld", res.description(), (long)res.offset);
    pugi::xml_node map = doc.child("map");
    if (!map)
        return fail(why, why_size, "no <map> element: not a TMX map");
    static struct map_parts m;
    memset(&m, 0, sizeof m);
    if (!attr_long(map, "width", -1, &m.width, why, why_size) ||
        !attr_long(map, "height", -1, &m.height, why, why_size))
        return 0;
    m.infinite = map.attribute("infinite").as_int(0) != 0;
    for (pugi::xml_node ts = map.child("tileset"); ts; ts = ts.next_sibling("tileset")) {
        if (m.tilesets == MAX_TILESETS)
            return fail(why, why_size, "more than %d tilesets", MAX_TILESETS);
        if (!tmx_tileset(ts, dir, &m.tileset[m.tilesets++], why, why_size))
            return 0;
    }
    if (!m.infinite && m.width == LEVEL_COLS && m.height == LEVEL_ROWS && !tmx_layers(map, &m, why, why_size))
        return 0;
    return level_from_parts(&m, why, why_size);
}

// ------------------------------------------------------------ Tiled JSON

// A whole-number member of obj, or absent when obj has none; 0 with the
// reason for any other value, 64.0 too (Tiled writes whole numbers whole).
static int json_whole(json_t *obj, const char *key, long absent, long *v, const char *whose, char *why,
                      int why_size)
{
    json_t *j = json_object_get(obj, key);
    *v = absent;
    if (!j)
        return 1;
    if (!json_is_integer(j))
        return fail(why, why_size, "%s \"%s\" is not a whole number", whose, key);
    *v = (long)json_integer_value(j);
    return 1;
}

static const char *json_text(json_t *obj, const char *key)
{
    const char *s = json_string_value(json_object_get(obj, key));
    return s ? s : "";
}

// Why jansson refused a text, or out of memory.
static int json_refusal(const json_error_t *err, char *why, int why_size)
{
    if (lacked_memory || json_error_code(err) == json_error_out_of_memory)
        return no_memory(why, why_size);
    return fail(why, why_size, "not JSON: %s at line %d, column %d", err->text, err->line, err->column);
}

// A tileset object's name, tile count and picture, in a map or a file.
static int tileset_from_json_object(json_t *obj, unsigned long firstgid, struct tileset *ts, char *why,
                                    int why_size)
{
    long tilecount;
    if (!json_whole(obj, "tilecount", -1, &tilecount, "the tileset's", why, why_size))
        return 0;
    set_tileset(ts, firstgid, json_text(obj, "name"), tilecount, json_text(obj, "image"));
    return 1;
}

// An external JSON tileset's text.
static int tileset_from_json(const char *text, size_t size, struct tileset *ts, char *why, int why_size)
{
    json_error_t err;
    json_t *t = json_loadb(text, size, 0, &err);
    if (!t)
        return json_refusal(&err, why, why_size);
    int ok = json_is_object(t) ? tileset_from_json_object(t, 0, ts, why, why_size)
                               : fail(why, why_size, "no JSON object");
    json_decref(t);
    return ok;
}

static int json_tileset(json_t *node, const char *dir, struct tileset *ts, char *why, int why_size)
{
    long firstgid;
    if (!json_whole(node, "firstgid", -1, &firstgid, "a tileset's", why, why_size))
        return 0;
    if (firstgid < 1)
        return fail(why, why_size, "a tileset without a firstgid of 1 or more");
    const char *source = json_text(node, "source");
    if (!*source)
        return tileset_from_json_object(node, (unsigned long)firstgid, ts, why, why_size);
    char path[SYS_PATH_SIZE];
    if (!tileset_path(path, dir, source, why, why_size))
        return 0;
    size_t n = strlen(path);
    int tsx = n > 4 && strcmp(path + n - 4, ".tsx") == 0; // a JSON map may name a TMX tileset
    return tileset_from_file(path, (unsigned long)firstgid, tsx ? tileset_from_tsx : tileset_from_json, ts, why,
                             why_size);
}

static int json_layer_data(json_t *layer, uint32_t *gid, char *why, int why_size)
{
    const char *name = json_text(layer, "name");
    char whose[100];
    snprintf(whose, sizeof whose, "tile layer \"%s\":", name);
    long w, h;
    if (!json_whole(layer, "width", -1, &w, whose, why, why_size) ||
        !json_whole(layer, "height", -1, &h, whose, why, why_size))
        return 0;
    if (w != LEVEL_COLS || h != LEVEL_ROWS)
        return fail(why, why_size, "tile layer \"%s\" is %ld x %ld tiles; a level is %d x %d", name, w, h,
                    LEVEL_COLS, LEVEL_ROWS);
    json_t *data = json_object_get(layer, "data");
    if (json_object_get(layer, "chunks"))
        return fail(why, why_size, "tile layer \"%s\" is stored in chunks, as an infinite map's", name);
    if (json_is_string(data)) {
        const char *encoding = json_text(layer, "encoding");
        if (strcmp(encoding, "base64") != 0)
            return fail(why, why_size, "tile layer \"%s\": data as text in encoding \"%s\"", name, encoding);
        return gids_from_base64(json_string_value(data), json_text(layer, "compression"), gid, why, why_size);
    }
    if (!json_is_array(data))
        return fail(why, why_size, "tile layer \"%s\" has no data", name);
    if (json_array_size(data) != MAP_TILES)
        return fail(why, why_size, "tile layer \"%s\": %zu tile ids, not %d", name, json_array_size(data),
                    MAP_TILES);
    for (int i = 0; i < MAP_TILES; i++) {
        json_t *v = json_array_get(data, (size_t)i);
        if (!json_is_integer(v) || json_integer_value(v) < 0 || json_integer_value(v) > 0xFFFFFFFFll)
            return fail(why, why_size, "tile layer \"%s\": entry %d is no tile id", name, i + 1);
        gid[i] = (uint32_t)json_integer_value(v);
    }
    return 1;
}

static int json_layers(json_t *layers, struct map_parts *m, char *why, int why_size)
{
    size_t i;
    json_t *layer;
    json_array_foreach(layers, i, layer) {
        const char *type = json_text(layer, "type");
        if (strcmp(type, "group") == 0) {
            if (!json_layers(json_object_get(layer, "layers"), m, why, why_size))
                return 0;
        } else if (strcmp(type, "tilelayer") == 0) {
            if (++m->tile_layers == 1 && !json_layer_data(layer, m->gid, why, why_size))
                return 0;
        }
    }
    return 1;
}

static int parts_from_json(json_t *map, const char *dir, struct map_parts *m, char *why, int why_size)
{
    if (!json_is_object(map) || strcmp(json_text(map, "type"), "map") != 0)
        return fail(why, why_size, "no Tiled map: the JSON is no object of type \"map\"");
    if (!json_whole(map, "width", -1, &m->width, "the map's", why, why_size) ||
        !json_whole(map, "height", -1, &m->height, "the map's", why, why_size))
        return 0;
    m->infinite = json_is_true(json_object_get(map, "infinite"));
    size_t i;
    json_t *ts;
    json_array_foreach(json_object_get(map, "tilesets"), i, ts) {
        if (m->tilesets == MAX_TILESETS)
            return fail(why, why_size, "more than %d tilesets", MAX_TILESETS);
        if (!json_tileset(ts, dir, &m->tileset[m->tilesets++], why, why_size))
            return 0;
    }
    if (!m->infinite && m->width == LEVEL_COLS && m->height == LEVEL_ROWS)
        return json_layers(json_object_get(map, "layers"), m, why, why_size);
    return 1;
}

int level_from_tiled_json(const char *text, size_t size, const char *dir, char *why, int why_size)
{
    lacked_memory = 0;
    tileset_files = 0;
    json_set_alloc_funcs(tracked_malloc, free);
    json_error_t err;
    json_t *map = json_loadb(text, size, 0, &err);
    if (!map)
        return json_refusal(&err, why, why_size);
    static struct map_parts m;
    memset(&m, 0, sizeof m);
    int ok = parts_from_json(map, dir, &m, why, why_size);
    json_decref(map);
    return ok && level_from_parts(&m, why, why_size);
}

// ------------------------------------------------------------ writing

int level_has_byte_cells(void)
{
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            if (LEVEL[r][c] < 0 || LEVEL[r][c] >= BLOCK_TYPES)
                return 1;
    return 0;
}

// Block types are their own ids; any other cell is a byte tile.
static unsigned gid_of_cell(signed char cell)
{
    if (cell >= 0 && cell < BLOCK_TYPES)
        return (unsigned)cell;
    return BYTES_FIRSTGID + (unsigned char)cell;
}

// The level area's background on the editor's 16-bit screen (5, 6 and 5
// bits a channel), widened again by the library's tables as the screenshots
// and quorlmap's pictures hold it: Tiled and tmxrasterizer show the map on
// it, as the editor shows the level.
static void background_color(char *out, size_t size)
{
    const struct rgb8 c = LEVEL_BACKGROUND;
    snprintf(out, size, "#%02x%02x%02x", _rgb_scale_5[c.r >> 3], _rgb_scale_6[c.g >> 2], _rgb_scale_5[c.b >> 3]);
}

int put_level_tmx(FILE *out)
{
    int bytes = level_has_byte_cells();
    char background[8];
    background_color(background, sizeof background);
    fprintf(out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"%d\" "
            "height=\"%d\" tilewidth=\"%d\" tileheight=\"%d\" infinite=\"0\" backgroundcolor=\"%s\" "
            "nextlayerid=\"2\" nextobjectid=\"1\">\n",
            LEVEL_COLS, LEVEL_ROWS, TILE_PX, TILE_PX, background);
    fprintf(out,
            " <tileset firstgid=\"1\" name=\"" TILED_BLOCKS_NAME "\" tilewidth=\"%d\" tileheight=\"%d\" "
            "tilecount=\"%d\" columns=\"%d\">\n"
            "  <image source=\"" TILED_BLOCKS_PNG "\" width=\"%d\" height=\"%d\"/>\n"
            " </tileset>\n",
            TILE_PX, TILE_PX, BLOCK_TILES, BLOCK_TILES, BLOCK_TILES * TILE_PX, TILE_PX);
    if (bytes)
        fprintf(out,
                " <tileset firstgid=\"%d\" name=\"" TILED_BYTES_NAME "\" tilewidth=\"%d\" tileheight=\"%d\" "
                "tilecount=\"256\" columns=\"16\">\n"
                "  <image source=\"" TILED_BYTES_PNG "\" width=\"%d\" height=\"%d\"/>\n"
                " </tileset>\n",
                BYTES_FIRSTGID, TILE_PX, TILE_PX, 16 * TILE_PX, 16 * TILE_PX);
    fprintf(out, " <layer id=\"1\" name=\"level\" width=\"%d\" height=\"%d\">\n  <data encoding=\"csv\">\n",
            LEVEL_COLS, LEVEL_ROWS);
    for (int r = 0; r < LEVEL_ROWS; r++) {
        for (int c = 0; c < LEVEL_COLS; c++)
            fprintf(out, c ? ",%u" : "%u", gid_of_cell(LEVEL[r][c]));
        fputs(r < LEVEL_ROWS - 1 ? ",\n" : "\n", out);
    }
    fputs("</data>\n </layer>\n</map>\n", out);
    return !ferror(out);
}

int put_level_tiled_json(FILE *out)
{
    int bytes = level_has_byte_cells();
    char background[8];
    background_color(background, sizeof background);
    fprintf(out, "{ \"type\":\"map\", \"version\":\"1.8\", \"orientation\":\"orthogonal\", "
                 "\"renderorder\":\"right-down\", \"infinite\":false,\n"
                 "  \"width\":%d, \"height\":%d, \"tilewidth\":%d, \"tileheight\":%d,\n"
                 "  \"backgroundcolor\":\"%s\", \"nextlayerid\":2, \"nextobjectid\":1, \"compressionlevel\":-1,\n",
            LEVEL_COLS, LEVEL_ROWS, TILE_PX, TILE_PX, background);
    fprintf(out,
            "  \"tilesets\":[\n"
            "    { \"firstgid\":1, \"name\":\"" TILED_BLOCKS_NAME "\", \"image\":\"" TILED_BLOCKS_PNG "\", "
            "\"imagewidth\":%d, \"imageheight\":%d, \"tilewidth\":%d, \"tileheight\":%d, "
            "\"tilecount\":%d, \"columns\":%d, \"margin\":0, \"spacing\":0 }",
            BLOCK_TILES * TILE_PX, TILE_PX, TILE_PX, TILE_PX, BLOCK_TILES, BLOCK_TILES);
    if (bytes)
        fprintf(out,
                ",\n    { \"firstgid\":%d, \"name\":\"" TILED_BYTES_NAME "\", \"image\":\"" TILED_BYTES_PNG "\", "
                "\"imagewidth\":%d, \"imageheight\":%d, \"tilewidth\":%d, \"tileheight\":%d, "
                "\"tilecount\":256, \"columns\":16, \"margin\":0, \"spacing\":0 }",
                BYTES_FIRSTGID, 16 * TILE_PX, 16 * TILE_PX, TILE_PX, TILE_PX);
    fprintf(out,
            "],\n  \"layers\":[\n    { \"type\":\"tilelayer\", \"id\":1, \"name\":\"level\", \"x\":0, \"y\":0, "
            "\"width\":%d, \"height\":%d, \"opacity\":1, \"visible\":true,\n      \"data\":[\n",
            LEVEL_COLS, LEVEL_ROWS);
    for (int r = 0; r < LEVEL_ROWS; r++) {
        fputs("        ", out);
        for (int c = 0; c < LEVEL_COLS; c++)
            fprintf(out, c ? ",%u" : "%u", gid_of_cell(LEVEL[r][c]));
        fputs(r < LEVEL_ROWS - 1 ? ",\n" : "]}\n", out);
    }
    fputs("  ]\n}\n", out);
    return !ferror(out);
}

// ------------------------------------------------------------ files

static int read_map_with(const char *path, int (*parse)(const char *, size_t, const char *, char *, int),
                         struct level_refusal *refused)
{
    size_t size;
    char *text = read_input_file(path, MAP_FILE_MAX, &size);
    if (!text)
        return 0;
    char dir[SYS_PATH_SIZE], why[TILED_WHY_SIZE];
    sys_folder_of(dir, sizeof dir, path);
    int ok = parse(text, size, dir, why, sizeof why);
    free(text);
    if (ok)
        return 1;
    if (lacked_memory) { // the map may well be a level: as a file that cannot be read
        sys_warn("cannot read %s: %s", shown_name(path), why);
    } else if (refused) {
        refused->line = refused->column = 0;
        snprintf(refused->why, sizeof refused->why, "%s", why);
    } else {
        sys_warn("%s: %s; no level read", shown_name(path), why);
    }
    return 0;
}

int read_tmx_file(const char *path, struct level_refusal *refused)
{
    return read_map_with(path, level_from_tmx, refused);
}

int read_tiled_json_file(const char *path, struct level_refusal *refused)
{
    return read_map_with(path, level_from_tiled_json, refused);
}

// The tilesets' pictures, in the order of the tilesets; the second only for
// a map with byte tiles.
static const struct {
    const char *name;
    BITMAP *(*draw)(void);
} TILE_PICTURE[] = {{TILED_BLOCKS_PNG, block_strip}, {TILED_BYTES_PNG, byte_tiles}};

// Where picture i goes beside the map file target; 0 after a message.
static int tile_picture_path(char *path, const char *target, int i)
{
    char dir[SYS_PATH_SIZE];
    sys_folder_of(dir, sizeof dir, target);
    if (join_path(path, SYS_PATH_SIZE, dir, TILE_PICTURE[i].name))
        return 1;
    sys_warn("cannot write %s beside %s: the path is too long", TILE_PICTURE[i].name, shown_name(dir));
    return 0;
}

int tiled_picture_path(const char *path, int i, char *out)
{
    char target[SYS_PATH_SIZE], dir[SYS_PATH_SIZE];
    if (sys_replace_target(path, SYS_FILE_FOLLOW, target, sizeof target) != 0)
        return 0;
    sys_folder_of(dir, sizeof dir, target);
    return join_path(out, SYS_PATH_SIZE, dir, TILE_PICTURE[i].name);
}

// The pictures the map names, beside target, the file the map itself goes
// to, which names them relative to itself. Each replaces a link of its name,
// never writes through it: the name is quorlmap's, not one the user gave.
// Bit i of *made is set for a picture made where there was none.
static int write_tile_pictures(const char *target, int *made)
{
    *made = 0;
    if (!ready_picture(0))
        return 0;
    for (int i = 0; i < (level_has_byte_cells() ? 2 : 1); i++) {
        char path[SYS_PATH_SIZE];
        if (!tile_picture_path(path, target, i))
            return 0;
        int fresh = !sys_name_taken(path);
        if (!write_picture(path, TILE_PICTURE[i].draw(), 0))
            return 0;
        *made |= fresh << i;
    }
    return 1;
}

static void remove_tile_pictures(const char *target, int made)
{
    char path[SYS_PATH_SIZE];
    for (int i = 0; i < 2; i++)
        if ((made >> i & 1) && tile_picture_path(path, target, i))
            sys_remove_file(path);
}

// The map is made and its place checked before anything is written; then
// the pictures, beside the file the map goes to (a link's target), then the
// map. A map that cannot be written leaves no picture it made, and a written
// one never names a picture that is not there.
static int write_map_with(const char *path, int (*make)(FILE *))
{
    size_t size;
    char *data = sys_made_content(make, &size);
    char target[SYS_PATH_SIZE];
    int err = data ? sys_replace_target(path, SYS_FILE_FOLLOW, target, sizeof target) : ENOMEM;
    int made = 0;
    int ok = !err && write_tile_pictures(target, &made); // a picture says why itself
    if (ok)
        err = sys_replace_file(target, data, size, SYS_FILE_FOLLOW);
    free(data);
    if (err) {
        sys_warn("cannot write %s: %s", shown_name(path), sys_file_error_text(err));
        ok = 0;
    }
    if (!ok)
        remove_tile_pictures(target, made);
    return ok;
}

int write_tmx_file(const char *path)
{
    return write_map_with(path, put_level_tmx);
}

int write_tiled_json_file(const char *path)
{
    return write_map_with(path, put_level_tiled_json);
}
