// Tiled maps of a level: what the writers write reads back into the same
// grid, every layer data encoding Tiled writes reads alike, and a map that
// is no level is refused with its reason and leaves the grid as it was.
#include "tiled.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display.h"
#include "level.h"
#include "support/file_bytes.h"
#include "support/headless_allegro.h"
#include "support/temp_files.h"
#include "sys_path.h"

using namespace std::string_literals;

namespace {

// 64 columns by 40 rows make 2560 cells, one tile id each. The refusal tests build lists of TILES
// - 1 and TILES + 1 ids, which is where the 2559 and 2560 in their reasons come from.
const int TILES = LEVEL_COLS * LEVEL_ROWS;
// 85, a value that neither mixed_cell nor blocks_only gives, so a cell that still holds it was not
// written and a cell that lost it was.
const signed char GUARD = 0x55;

// Every block type, and cells of no block type: a kept 'A', 0xC4, a short
// line's line feed, a kept CR, 0x7F and 0xFF.
signed char mixed_cell(int r, int c)
{
    static const signed char others[] = {65, -60, 10, 13, 127, -1};
    // Row 0 alone meets all six: columns 0, 11, 22, 33, 44 and 55 pick entries 0, 5, 4, 3, 2 and
    // 1.
    if ((r * 3 + c) % 11 == 0)
        return others[(r + c) % 6];
    // The other cells run through the types 0 to 6; the step of 5 per row shifts them, so a grid
    // read with a row or column off does not match.
    return (signed char)((r * 5 + c) % 7);
}

// Takes the pattern as a function so that level_is can check the grid against the same one later.
// LEVEL is the global grid that the writers read and the readers fill.
void fill_level(signed char (*cell)(int, int))
{
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            LEVEL[r][c] = cell(r, c);
}

signed char guard_cell(int, int)
{
    return GUARD;
}

signed char blocks_only(int r, int c)
{
    // Row 0 goes 0, 2, 4, 6, 1, 3, 5 and starts again. The top left cell is 0, which the "flipped"
    // case of the JSON test relies on when it looks for the data's first number.
    return (signed char)((r + 2 * c) % 7);
}

// Reads text into a grid of guards; returns the reason on refusal, "" else.
std::string read_into_guards(int (*read)(const char *, size_t, const char *, char *, int), const std::string &text,
                             const char *dir = ".")
{
    // Whatever the caller had in LEVEL is gone after this. A match afterwards therefore comes from
    // the text, and a refused read must leave every guard in place.
    fill_level(guard_cell);
    // Starts empty so that a reader that refuses without writing a reason is noticed below.
    char why[TILED_WHY_SIZE] = "";
    int ok = read(text.data(), text.size(), dir, why, sizeof why);
    if (ok)
        return "";
    // Such a refusal returns "" as a success does, so this failure is what tells the two apart.
    EXPECT_STRNE(why, "") << "a refusal without a reason";
    return why;
}

// Stops at the first wrong cell, so a shifted grid gives one message instead of up to 2560. The
// values are cast to int because a signed char would be printed as a character.
bool level_is(signed char (*cell)(int, int))
{
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            if (LEVEL[r][c] != cell(r, c)) {
                ADD_FAILURE() << "cell (" << c << ", " << r << ") is " << (int)LEVEL[r][c] << ", not "
                              << (int)cell(r, c);
                return false;
            }
    return true;
}

// The ids the writers give the mixed grid: a block type is its own id, any
// other cell the byte tileset's first id (7) plus its byte.
std::vector<uint32_t> mixed_gids()
{
    // Worked out apart from the writers, so the readers are also tested on ids that the writers
    // did not produce.
    std::vector<uint32_t> g;
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++) {
            signed char v = mixed_cell(r, c);
            // The cast to unsigned char keeps negative cells inside the byte tileset: -60 is byte
            // 196 and gets id 203, -1 is byte 255 and gets id 262. Without it, they would fall
            // below the tileset's first id.
            g.push_back(v >= 0 && v < 7 ? (uint32_t)v : 7u + (unsigned char)v);
        }
    return g;
}

// Ids 1 to 6 are the blocks and 7 to 262 the bytes, the numbering mixed_gids counts on. Id 0 is
// Tiled's empty cell and belongs to no tileset.
const char *TILESETS = R"( <tileset firstgid="1" name="quorl" tilewidth="10" tileheight="10" tilecount="6" columns="6">
  <image source="quorl-tiles.png" width="60" height="10"/>
 </tileset>
 <tileset firstgid="7" name="quorl bytes" tilewidth="10" tileheight="10" tilecount="256" columns="16">
  <image source="quorl-bytes.png" width="160" height="160"/>
 </tileset>
)";

// Builds a whole map around one layer's data. The size goes into both the map and the layer, so a
// test of another size changes the two together; more_layers lands after the layer, still inside
// the map.
std::string tmx(const std::string &data, const std::string &tilesets = TILESETS,
                const std::string &size = "width=\"64\" height=\"40\"", const std::string &more_layers = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" " + size +
           " tilewidth=\"10\" tileheight=\"10\" infinite=\"0\">\n" + tilesets + " <layer id=\"1\" name=\"level\" " +
           size + ">\n" + data + " </layer>\n" + more_layers + "</map>\n";
}

std::string csv(const std::vector<uint32_t> &gids)
{
    std::string s;
    // Breaks the line after each 64th id, a row of the level. The last id gets a line feed and no
    // comma, since a comma there would announce one more id.
    for (size_t i = 0; i < gids.size(); i++)
        s += std::to_string(gids[i]) + (i + 1 == gids.size() ? "\n" : i % 64 == 63 ? ",\n" : ",");
    return s;
}

std::string csv_data(const std::vector<uint32_t> &gids)
{
    return "  <data encoding=\"csv\">\n" + csv(gids) + "</data>\n";
}

// The byte form below Tiled's base64 data: four bytes an id, lowest first, so 203 becomes CB 00 00
// 00. A full level is 10240 bytes. Shifting, rather than copying memory, gives the same bytes on
// any machine.
std::string little_endian(const std::vector<uint32_t> &gids)
{
    std::string s;
    for (uint32_t g : gids)
        for (int i = 0; i < 4; i++)
            s += (char)((g >> (8 * i)) & 0xFF);
    return s;
}

// Takes three bytes at a time as one 24-bit number and writes it as four 6-bit digits. For "A"
// alone the number is 0x410000, whose first two digits are both 16, and the result is "QQ==".
std::string base64(const std::string &bytes)
{
    static const char A[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The bytes go through unsigned char because a negative char would set the bits above the
        // 24 and index outside the alphabet.
        uint32_t v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size())
            v |= (unsigned char)bytes[i + 1] << 8;
        if (i + 2 < bytes.size())
            v |= (unsigned char)bytes[i + 2];
        out += A[v >> 18];
        out += A[(v >> 12) & 63];
        // A group with one byte ends in two '=' and one with two bytes in a single '='. The 10240
        // bytes of a level leave one byte over, so the padding is tested too.
        out += i + 1 < bytes.size() ? A[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? A[v & 63] : '=';
    }
    return out;
}

// zlib or (window_bits + 16) gzip.
std::string deflated(const std::string &bytes, int window_bits)
{
    // The zeroed fields tell zlib to use its own memory functions.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound is asked for after deflateInit2, as it depends on the settings made there. With
    // that much room, a single call with Z_FINISH must reach the end of the stream.
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = (Bytef *)bytes.data();
    z.avail_in = (uInt)bytes.size();
    z.next_out = (Bytef *)&out[0];
    z.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts off the unused part of the buffer; left in, it would follow the stream as extra zero
    // bytes.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string base64_data(const std::string &bytes, const char *compression)
{
    // An empty compression leaves the attribute out altogether, which is how plain base64 is
    // marked.
    std::string attr = *compression ? " compression=\""s + compression + "\"" : "";
    // The line feeds and spaces around the text make the reader skip white space before and after
    // the digits.
    return "  <data encoding=\"base64\"" + attr + ">\n   " + base64(bytes) + "\n  </data>\n";
}

// Tiled's old XML tile list of the ids; first, when given, is written in
// place of the first id's element as it stands.
std::string xml_tiles(const std::vector<uint32_t> &gids, const std::string &first = "")
{
    std::string s = "  <data>\n";
    for (size_t i = 0; i < gids.size(); i++) {
        std::string tile = gids[i] ? "<tile gid=\"" + std::to_string(gids[i]) + "\"/>" : "<tile/>";
        // Only the first element can be replaced, so the list keeps its length and the tested tile
        // is always cell (0, 0).
        s += "   " + (i == 0 && !first.empty() ? first : tile) + "\n";
    }
    return s + "  </data>\n";
}

// A map of the given ids whose one tileset is the external file source names.
std::string tmx_with_tileset_file(const std::vector<uint32_t> &gids, const std::string &source)
{
    // The map itself gives only the first id; the name, picture and tile count must come from the
    // file.
    return tmx(csv_data(gids), " <tileset firstgid=\"1\" source=\"" + source + "\"/>\n");
}

TEST(Tmx, WrittenMapsReadBackIntoTheSameGrid)
{
    // Each writer is paired with the reader of its format, so both formats pass through the same
    // two grids.
    struct {
        const char *name;
        int (*write)(FILE *);
        int (*read)(const char *, size_t, const char *, char *, int);
    } formats[] = {{"TMX", put_level_tmx, level_from_tmx},
                   {"Tiled JSON", put_level_tiled_json, level_from_tiled_json}};
    for (auto &f : formats) {
        SCOPED_TRACE(f.name);
        fill_level(mixed_cell);
        std::string text = written(f.write);
        // The mixed grid holds cells that are no block type, so the byte tileset must be in the
        // map.
        EXPECT_NE(text.find(TILED_BYTES_NAME), std::string::npos);
        // The guards written first wipe the grid the text was made from, so the match below cannot
        // come from what was left in LEVEL.
        EXPECT_EQ(read_into_guards(f.read, text), "");
        EXPECT_TRUE(level_is(mixed_cell));

        fill_level(blocks_only); // no byte tiles, so no second tileset
        text = written(f.write);
        EXPECT_EQ(text.find(TILED_BYTES_NAME), std::string::npos);
        EXPECT_EQ(read_into_guards(f.read, text), "");
        EXPECT_TRUE(level_is(blocks_only));
    }
}

// Both maps name the background the editor's screen shows behind the
// blocks: the display module's own fill, read back as a screenshot holds it.
TEST(Tmx, MapsCarryTheBackgroundTheEditorShows)
{
    ASSERT_TRUE(start_allegro());
    // The background is drawn into the global DBUF, so the test lends it a bitmap of its own and
    // puts the old pointer back before any check can fail.
    BITMAP *saved = DBUF;
    DBUF = create_bitmap_ex(16, 640, 480);
    draw_background();
    int p = getpixel(DBUF, 5, 5);
    // Seven characters, '#' and six hex digits, and the closing zero.
    char want[8];
    snprintf(want, sizeof want, "#%02x%02x%02x", getr16(p), getg16(p), getb16(p));
    destroy_bitmap(DBUF);
    DBUF = saved;
    fill_level(blocks_only);
    // The search takes in the quotes and the space on either side, so a longer value or an
    // attribute whose name merely ends the same does not pass.
    EXPECT_NE(written(put_level_tmx).find(" backgroundcolor=\""s + want + "\" "), std::string::npos)
        << want;
    EXPECT_NE(written(put_level_tiled_json).find("\"backgroundcolor\":\""s + want + "\","),
              std::string::npos)
        << want;
}

// Tiled's old XML tile list follows the rules of CSV data: an id is decimal
// digits within 32 bits, never wrapped or read up to its first non-digit; a
// <tile/> without gid is an empty cell, as Tiled writes it.
TEST(Tmx, TileElementIdsAreWholeNumbersOf32Bits)
{
    // Each other cell has id 1, so only the element under test can cause a refusal.
    auto tiles_with = [](const std::string &tile) {
        return tmx(xml_tiles(std::vector<uint32_t>(TILES, 1), tile));
    };
    // The big ids are chosen for what a careless reader would make of them: 4294967297 is 2^32 + 1
    // and would wrap to the valid id 1. 4294967295 does fit in 32 bits, but its top bits are
    // Tiled's flip flags, so it is refused for those instead.
    const struct {
        const char *tile;
        const char *reason; // "" when it reads
        signed char cell;
    } cases[] = {
        {"<tile/>", "", 0},
        {"<tile gid=\"0\"/>", "", 0},
        {"<tile gid=\"006\"/>", "", 6},
        {"<tile gid=\"4294967297\"/>", "tile 1: tile id 4294967297 is too big", 0},
        {"<tile gid=\"99999999999999999999999\"/>", "is too big", 0},
        {"<tile gid=\"1abc\"/>", "tile 1: gid \"1abc\" is no tile id", 0},
        {"<tile gid=\"-1\"/>", "gid \"-1\" is no tile id", 0},
        {"<tile gid=\" 2\"/>", "gid \" 2\" is no tile id", 0},
        {"<tile gid=\"0x2\"/>", "gid \"0x2\" is no tile id", 0},
        {"<tile gid=\"\"/>", "tile 1 has an empty gid", 0},
        {"<tile gid=\"4294967295\"/>", "flipped or rotated", 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.tile);
        std::string why = read_into_guards(level_from_tmx, tiles_with(k.tile));
        if (!*k.reason) {
            EXPECT_EQ(why, "");
            EXPECT_EQ(LEVEL[0][0], k.cell);
            // The last cell shows that the first element counted as exactly one tile and the list
            // did not shift.
            EXPECT_EQ(LEVEL[39][63], 1);
            continue;
        }
        EXPECT_NE(why.find(k.reason), std::string::npos) << why;
        EXPECT_TRUE(level_is(guard_cell));
    }
}

TEST(Tmx, EveryLayerDataEncodingReadsAlike)
{
    // All cases carry this one list of ids, so any difference in the grid comes from the encoding
    // alone.
    std::vector<uint32_t> g = mixed_gids();
    std::string raw = little_endian(g);
    struct {
        const char *name;
        std::string data;
    } cases[] = {
        {"CSV", csv_data(g)},
        {"base64", base64_data(raw, "")},
        {"base64 zlib", base64_data(deflated(raw, 15), "zlib")},
        {"base64 gzip", base64_data(deflated(raw, 15 + 16), "gzip")},
        {"XML tiles", xml_tiles(g)},
        {"CSV without line breaks, spaced", "<data encoding=\"csv\">" + csv(g) + "  </data>"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_into_guards(level_from_tmx, tmx(c.data)), "");
        EXPECT_TRUE(level_is(mixed_cell));
    }
}

TEST(Tmx, TilesMapToBlocksByTheirTilesetsOwnOrder)
{
    // Another tileset first moves the blocks' ids; a tileset that Tiled made
    // from the strip is named after its picture.
    std::string tilesets = R"( <tileset firstgid="1" name="walls" tilewidth="10" tileheight="10" tilecount="4" columns="4">
  <image source="walls.png" width="40" height="10"/>
 </tileset>
 <tileset firstgid="5" name="quorl-tiles" tilewidth="10" tileheight="10" tilecount="6" columns="6">
  <image source="../art/quorl-tiles.png" width="60" height="10"/>
 </tileset>
)";
    std::vector<uint32_t> g(TILES, 0);
    // Cells 1 to 6 get ids 5 to 10. With the strip's first id at 5, id 5 is its first tile and so
    // block 1, and id 10 is block 6.
    for (int t = 1; t <= 6; t++)
        g[t] = 4 + t;
    EXPECT_EQ(read_into_guards(level_from_tmx, tmx(csv_data(g), tilesets)), "");
    // Columns 0 and 7 have id 0 and must stay empty. The walls tileset is no obstacle as long as
    // no cell uses its ids 1 to 4.
    for (int c = 0; c < 8; c++)
        EXPECT_EQ(LEVEL[0][c], c <= 6 ? c : 0) << "column " << c;
}

TEST(Tmx, ExternalTilesetsAreReadBesideTheMap)
{
    std::filesystem::path dir = make_temp_dir("tmx");
    ASSERT_FALSE(dir.empty());
    std::filesystem::create_directories(dir / "sets");
    write_file(dir / "sets" / "blocks.tsx",
               "<?xml version=\"1.0\"?>\n<tileset name=\"quorl\" tilewidth=\"10\" tileheight=\"10\" tilecount=\"6\" "
               "columns=\"6\"><image source=\"quorl-tiles.png\" width=\"60\" height=\"10\"/></tileset>\n");
    std::vector<uint32_t> g(TILES, 0);
    // The last cell is used so that the whole layer must have been read for the 3 to arrive.
    g[TILES - 1] = 3;
    std::string tsx_map = tmx_with_tileset_file(g, "sets/blocks.tsx");
    EXPECT_EQ(read_into_guards(level_from_tmx, tsx_map, dir.c_str()), "");
    EXPECT_EQ(LEVEL[39][63], 3);
    // The same map with another folder fails, which shows that the source is looked up from the
    // folder passed in.
    EXPECT_NE(read_into_guards(level_from_tmx, tsx_map, "/nonexistent").find("cannot be read"),
              std::string::npos);

    // A JSON map names a JSON or a TSX tileset.
    write_file(dir / "sets" / "blocks.tsj",
               "{ \"type\":\"tileset\", \"name\":\"quorl\", \"tilecount\":6, \"image\":\"quorl-tiles.png\" }\n");
    fill_level([](int, int) -> signed char { return 0; });
    LEVEL[39][63] = 3;
    std::string map = written(put_level_tiled_json);
    // Finds the tileset object in the written map, up to the first closing brace after it. This
    // holds only while the writer puts no nested object inside a tileset.
    size_t from = map.find("{ \"firstgid\":1"), to = map.find('}', from);
    auto json_with_tileset_file = [&](const std::string &source) {
        std::string m = map;
        // Works on a copy, so every call replaces the same span of the untouched map; the + 1
        // takes the closing brace along.
        return m.replace(from, to + 1 - from, "{ \"firstgid\":1, \"source\":\"" + source + "\" }");
    };
    for (const char *source : {"sets/blocks.tsj", "sets/blocks.tsx"}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(read_into_guards(level_from_tiled_json, json_with_tileset_file(source), dir.c_str()), "");
        EXPECT_EQ(LEVEL[39][63], 3);
    }

    // A tile count that is no whole number is refused whichever map names the TSX.
    write_file(dir / "sets" / "bad.tsx",
               "<tileset name=\"quorl\" tilecount=\"6x\"><image source=\"quorl-tiles.png\"/></tileset>\n");
    // "6x" must not be read as 6 with the rest dropped.
    EXPECT_NE(read_into_guards(level_from_tmx, tmx_with_tileset_file(g, "sets/bad.tsx"), dir.c_str())
                  .find("not a whole number"),
              std::string::npos);
    EXPECT_NE(read_into_guards(level_from_tiled_json, json_with_tileset_file("sets/bad.tsx"), dir.c_str())
                  .find("not a whole number"),
              std::string::npos);

    // A tileset file that is JSON but no object says so.
    write_file(dir / "sets" / "list.tsj", "[]");
    EXPECT_NE(read_into_guards(level_from_tiled_json, json_with_tileset_file("sets/list.tsj"), dir.c_str())
                  .find("tileset " + (dir / "sets" / "list.tsj").string() + ": no JSON object"),
              std::string::npos);

    // The map names the file: a FIFO is not waited on, a device not read.
    ASSERT_EQ(mkfifo((dir / "fifo.tsx").c_str(), 0600), 0);
    // The absolute path must be used as it stands: put behind the map's folder it would name
    // nothing there, and the reason would be another one.
    for (const char *source : {"fifo.tsx", "/dev/zero"}) {
        SCOPED_TRACE(source);
        EXPECT_NE(read_into_guards(level_from_tmx, tmx_with_tileset_file(g, source), dir.c_str())
                      .find("not a regular file"),
                  std::string::npos);
        EXPECT_NE(read_into_guards(level_from_tiled_json, json_with_tileset_file(source), dir.c_str())
                      .find("not a regular file"),
                  std::string::npos);
    }
    remove_temp_dir(dir);
}

// One file read once for every tileset that names it: each keeps its own
// first id, and the file's tile count holds for each.
TEST(Tmx, ATilesetFileNamedTwiceServesEachTileset)
{
    std::filesystem::path dir = make_temp_dir("tmx");
    ASSERT_FALSE(dir.empty());
    write_file(dir / "blocks.tsx", "<tileset name=\"quorl\" tilecount=\"6\"><image source=\"quorl-tiles.png\"/></tileset>\n");
    write_file(dir / "bytes.tsx",
               "<tileset name=\"quorl bytes\" tilecount=\"256\"><image source=\"quorl-bytes.png\"/></tileset>\n");
    // The first ids are deliberately out of order. The tilesets cover 1 to 6, 300 to 555 and 20 to
    // 25, so the reader has to choose by id and not by position in the map.
    std::string sets = " <tileset firstgid=\"1\" source=\"blocks.tsx\"/>\n"
                       " <tileset firstgid=\"300\" source=\"bytes.tsx\"/>\n"
                       " <tileset firstgid=\"20\" source=\"blocks.tsx\"/>\n";
    std::vector<uint32_t> g(TILES, 0);
    g[0] = 2;         // block 2 by the first naming
    g[1] = 20 + 4;    // block 5 by the second
    g[2] = 300 + 'A'; // a byte between them
    EXPECT_EQ(read_into_guards(level_from_tmx, tmx(csv_data(g), sets), dir.c_str()), "");
    EXPECT_EQ(LEVEL[0][0], 2);
    EXPECT_EQ(LEVEL[0][1], 5);
    EXPECT_EQ(LEVEL[0][2], 'A');
    // Id 26 is one past the second naming's last tile, 25, and still below 300, so it belongs to
    // that tileset and must be refused by its count of 6.
    g[3] = 20 + 6;
    EXPECT_NE(read_into_guards(level_from_tmx, tmx(csv_data(g), sets), dir.c_str()).find("past the 6 tiles"),
              std::string::npos);
    remove_temp_dir(dir);
}

// A tileset path longer than a path may be is refused, never cut short to
// name some other file.
TEST(Tmx, ATilesetPathTooLongIsRefused)
{
    std::string dir;
    // Each "./" stays in the same folder, so only the length is at fault. The loop ends at
    // SYS_PATH_SIZE - 8 or more, and the ten characters of "blocks.tsx" take the path past the
    // limit.
    while (dir.size() < SYS_PATH_SIZE - 8)
        dir += "./";
    std::vector<uint32_t> g(TILES, 0);
    EXPECT_NE(read_into_guards(level_from_tmx, tmx_with_tileset_file(g, "blocks.tsx"), dir.c_str()).find("too long"),
              std::string::npos);
}

// pugixml nests a million groups in 15 MB; the one tile layer at the
// bottom still reads.
TEST(Tmx, ATileLayerUnderAMillionGroupsReads)
{
    // Enough depth that a walk calling itself once per group would need a million stack frames.
    // The opening and closing tags take 15 bytes a group.
    const int depth = 1000000;
    std::string open, close;
    for (int i = 0; i < depth; i++) {
        open += "<group>";
        close += "</group>";
    }
    std::vector<uint32_t> g = mixed_gids();
    std::string layer = "<layer name=\"deep\" width=\"64\" height=\"40\">" + csv_data(g) + "</layer>";
    // The empty group just before the layer makes the search step over a group without children
    // and go on to what follows it.
    std::string text = "<map width=\"64\" height=\"40\">" + std::string(TILESETS) + open + "<group/>" + layer +
                       close + "</map>";
    EXPECT_EQ(read_into_guards(level_from_tmx, text), "");
    EXPECT_TRUE(level_is(mixed_cell));
}

TEST(Tmx, MapsThatAreNoLevelAreRefusedAndChangeNothing)
{
    std::vector<uint32_t> g(TILES, 1);
    // Returns a copy of the all-ones level with a single cell changed, so each case has one fault
    // and its position is known.
    auto with = [&](size_t i, uint32_t v) {
        std::vector<uint32_t> h = g;
        h[i] = v;
        return h;
    };
    std::string layer2 = " <group id=\"3\" name=\"g\"><layer id=\"2\" name=\"more\" width=\"64\" height=\"40\">" +
                         csv_data(g) + "</layer></group>\n";
    // Without the byte tileset, id 7 is the first one past the blocks.
    std::string only_blocks = R"( <tileset firstgid="1" name="quorl" tilecount="6"><image source="quorl-tiles.png"/></tileset>
)";
    // Tiles of this tileset begin right after the byte tiles, whose last id is 262; the case below
    // uses 264, its second tile.
    std::string foreign = std::string(TILESETS) + " <tileset firstgid=\"263\" name=\"trees\" tilecount=\"9\"/>\n";
    // One id short makes 2559 x 4 = 10236 bytes, the number the reason must quote.
    std::string short_raw = little_endian(std::vector<uint32_t>(TILES - 1, 1));
    std::string zipped = deflated(little_endian(g), 15);
    // Changes a byte in the middle, so the zlib header stays valid and the damage lies in the
    // stream behind it.
    zipped[zipped.size() / 2] ^= 0x5A;
    // Some numbers traced: cell 70 is 64 + 6, hence column 6, row 1. 0x80000002 is tile 2 with
    // Tiled's horizontal flip bit, and 0x20000001 is tile 1 with the diagonal one. Id 7 + 3 is
    // byte 3, which is also block type 3; it is refused because that cell has its own id already.
    struct {
        const char *name;
        std::string text;
        const char *reason; // words the reason must hold
    } cases[] = {
        {"another width", tmx(csv_data(std::vector<uint32_t>(63 * 40, 1)), TILESETS, "width=\"63\" height=\"40\""),
         "63 x 40"},
        {"another height", tmx(csv_data(std::vector<uint32_t>(64 * 41, 1)), TILESETS, "width=\"64\" height=\"41\""),
         "64 x 41"},
        {"infinite", "<map width=\"64\" height=\"40\" infinite=\"1\"></map>", "infinite"},
        {"a second tile layer in a group", tmx(csv_data(g), TILESETS, "width=\"64\" height=\"40\"", layer2),
         "2 tile layers"},
        {"no tile layer", "<map width=\"64\" height=\"40\"></map>", "0 tile layers"},
        {"flipped horizontally", tmx(csv_data(with(70, 0x80000002u))), "column 6, row 1: a flipped"},
        {"rotated", tmx(csv_data(with(0, 0x20000001u))), "flipped or rotated"},
        {"past the block tiles", tmx(csv_data(with(5, 7)), only_blocks), "past the 6 tiles"},
        {"no tileset", tmx(csv_data(with(5, 3)), ""), "belongs to no tileset"},
        {"a tileset Tiled saved without its picture",
         tmx(csv_data(g), " <tileset firstgid=\"1\" name=\"quorl\" tilecount=\"0\" columns=\"0\"/>\n"),
         "has no tiles (was its picture missing?)"},
        {"a tile of another tileset", tmx(csv_data(with(9, 264)), foreign), "\"trees\", which is no Quorl tileset"},
        {"byte tile of a block type", tmx(csv_data(with(9, 7 + 3))), "would be a block type"},
        {"too few ids", tmx(csv_data(std::vector<uint32_t>(TILES - 1, 1))), "2559 tile ids"},
        {"too many ids", tmx(csv_data(std::vector<uint32_t>(TILES + 1, 1))), "more than 2560"},
        {"not a number", tmx("<data encoding=\"csv\">1,x,2</data>"), "'x'"},
        {"base64 too short", tmx(base64_data(short_raw, "")), "10236 bytes"},
        {"damaged zlib", tmx(base64_data(zipped, "zlib")), "damaged"},
        {"zstd", tmx(base64_data(little_endian(g), "zstd")), "compressed with zstd"},
        {"no XML", "width=64", "not XML"},
        {"no map", "<tileset/>", "no <map>"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string why = read_into_guards(level_from_tmx, c.text);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // Checked for every case, also those whose fault sits late in the data: cells before the
        // fault must not have been stored.
        EXPECT_TRUE(level_is(guard_cell));
    }
}

TEST(TiledJson, MapsThatAreNoLevelAreRefusedAndChangeNothing)
{
    // No byte tiles here, so the written map has a single tileset and the patterns searched for
    // below match as intended.
    fill_level(blocks_only);
    std::string good = written(put_level_tiled_json);
    // Swaps the first match in a copy of the good map. The check that the pattern exists matters:
    // when the writer's spacing changes, the patterns here must change with it.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string s = good;
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    // The second layer's data is empty, yet the reason asked for is the number of layers and not a
    // lack of ids.
    std::string second = ", { \"type\":\"tilelayer\", \"name\":\"b\", \"width\":64, \"height\":40, \"data\":[] }";
    // The width and height patterns reach on to the next key to pick their place: "tilewidth"
    // follows in the map and "opacity" in the layer. 2147483649 is 0x80000001, tile 1 flipped
    // horizontally. 64.0 and 1.0 equal whole numbers but are not written as such, and are refused.
    struct {
        const char *name;
        std::string text;
        const char *reason;
    } cases[] = {
        {"another size", replaced("\"width\":64, \"height\":40, \"tilewidth\"", "\"width\":32, \"height\":40, \"tilewidth\""),
         "32 x 40"},
        {"a second tile layer", replaced("]}\n  ]", "]}" + second + "\n  ]"), "2 tile layers"},
        {"flipped", replaced("\"data\":[\n        0,", "\"data\":[\n        2147483649,"), "flipped"},
        {"no map", "[1, 2]", "no Tiled map"},
        {"no JSON", "{ \"type\": ", "not JSON"},
        {"a width of 64.0", replaced("\"width\":64, \"height\":40, \"tilewidth\"", "\"width\":64.0, \"height\":40, \"tilewidth\""),
         "the map's \"width\" is not a whole number"},
        {"a layer height of \"40\"", replaced("\"width\":64, \"height\":40, \"opacity\"", "\"width\":64, \"height\":\"40\", \"opacity\""),
         "tile layer \"level\": \"height\" is not a whole number"},
        {"a first id of 1.0", replaced("\"firstgid\":1,", "\"firstgid\":1.0,"), "a tileset's \"firstgid\" is not a whole number"},
        {"a tile count of 6.5", replaced("\"tilecount\":6,", "\"tilecount\":6.5,"),
         "the tileset's \"tilecount\" is not a whole number"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string why = read_into_guards(level_from_tiled_json, c.text);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_TRUE(level_is(guard_cell));
    }
}

} // namespace
