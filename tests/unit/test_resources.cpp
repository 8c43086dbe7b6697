// Resource loading: the slots the program starts with, and load_resources over
// intact and damaged resource files.
#include "resources.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "sys_path.h"

namespace {

// Taken by a static initialiser, before main and so before any test has
// loaded anything: the slots the program starts with, and sound on.
const void *const SLOTS_AT_LOAD[6] = {IMAGE[0], IMAGE[1], IMAGE[2], SFX[0], SFX[1], COMPDATA};
const int SOUND_AT_LOAD = SND_SOUNDENABLE;

TEST(ResourcesStart, SlotsEmptyAndSoundOn)
{
    for (const void *p : SLOTS_AT_LOAD)
        EXPECT_EQ(p, nullptr);
    EXPECT_EQ(SOUND_AT_LOAD, 1);
}

const char *const RESOURCES[] = {"fonts.dat",    "select.wav",  "escape.wav",
                                 "HISprite.pcx", "QuorlED.pcx", "EDBar.pcx"};

// An empty file of the suite's own under temp_root(), for the library to
// write and the test to read back.
std::string new_temp_file(const char *tag)
{
    std::string path = temp_root() + "/quorled-" + tag + "-XXXXXX";
    int fd = mkstemp(&path[0]);
    EXPECT_GE(fd, 0) << path << ": " << strerror(errno);
    if (fd >= 0) close(fd);
    return path;
}

std::string be32(unsigned long v)
{
    return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

std::string be16(unsigned v)
{
    return {(char)(v >> 8), (char)v};
}

// An uncompressed datafile of (type, body) objects.
std::string datafile(const std::vector<std::pair<std::string, std::string>> &objects)
{
    std::string s = "slh.ALL." + be32(objects.size());
    for (auto &o : objects)
        s += o.first + be32(o.second.size()) + be32(o.second.size()) + o.second;
    return s;
}

// A font object of one range, glyphs 32..127 of 8 x 8: one bit a pixel
// (depth byte 1) or one byte a pixel (0).
std::string font_body(int depth)
{
    std::string s = be16(0) + be16(1) + (char)depth + be32(32) + be32(127);
    for (int g = 32; g <= 127; g++)
        s += be16(8) + be16(8) + std::string(depth == 1 ? 8 : 64, (char)(g & 0x55));
    return s;
}

const int FONT_DEPTH_AT = 12 + 12 + 4;   // datafile and chunk headers, height, ranges
const int LAST_GLYPH_AT = FONT_DEPTH_AT + 5;
const int FIRST_GLYPH_AT = FONT_DEPTH_AT + 9;

std::string with_byte(std::string s, size_t at, char v)
{
    s.replace(at, 1, 1, v);
    return s;
}

// A datafile of one font written by the library's own packfile writer: the
// whole file compressed, or only the font's chunk.
std::string packed_datafile(const std::string &body, bool whole_file)
{
    std::string path = new_temp_file("dat");
    PACKFILE *f = pack_fopen(path.c_str(), whole_file ? F_WRITE_PACKED : F_WRITE_NOPACK);
    pack_mputl(DAT_MAGIC, f);
    pack_mputl(1, f);
    pack_mputl(DAT_FONT, f);
    PACKFILE *chunk = pack_fopen_chunk(f, !whole_file);
    pack_fwrite(body.data(), body.size(), chunk);
    pack_fclose_chunk(chunk);
    pack_fclose(f);
    std::string s = read_file(path);
    unlink(path.c_str());
    return s;
}

// A picture written by the library itself; depth 8 gives the 256-colour
// form with its palette at the end, 16 the 24-bit three-plane form.
std::string pcx_of(int depth, int w, int h)
{
    set_color_depth(depth);
    BITMAP *b = create_bitmap(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            putpixel(b, x, y, depth == 8 ? (x * 7 + y) & 255 : makecol(x * 3, y * 5, 90));
    PALETTE pal;
    for (int i = 0; i < 256; i++) pal[i].r = pal[i].g = pal[i].b = i / 4;
    std::string path = new_temp_file("pcx");
    save_pcx(path.c_str(), b, pal);
    destroy_bitmap(b);
    set_color_depth(16);
    std::string s = read_file(path);
    unlink(path.c_str());
    return s;
}

// The header's window: xmin, ymin, xmax, ymax, 16-bit little-endian.
std::string pcx_window(std::string s, int x1, int y1, int x2, int y2)
{
    const int v[4] = {x1, y1, x2, y2};
    for (int i = 0; i < 4; i++) {
        s[4 + 2 * i] = (char)(v[i] & 255);
        s[5 + 2 * i] = (char)(v[i] >> 8);
    }
    return s;
}

class Resources : public ::testing::Test {
  protected:
    std::string dir, saved_dir;
    FONT *saved_font;

    void SetUp() override
    {
        if (!res_dir()) GTEST_SKIP() << "QUORLED_RES_DIR unset";
        start_allegro();
        saved_dir = current_data_dir();
        saved_font = font;
        dir = make_temp_dir("res");
        ASSERT_FALSE(dir.empty());
        reset_slots();
    }
    void TearDown() override
    {
        if (dir.empty()) return;
        free_slots();
        font = saved_font;
        sys_set_data_dir(saved_dir.c_str());
        remove_temp_dir(dir);
    }

    void reset_slots()
    {
        COMPDATA = NULL;
        SFX[0] = SFX[1] = NULL;
        IMAGE[0] = IMAGE[1] = IMAGE[2] = NULL;
    }
    // What a call loaded, so one test's objects never leak into the next.
    void free_slots()
    {
        if (font == (COMPDATA ? (FONT *)COMPDATA[0].dat : NULL)) font = saved_font;
        if (COMPDATA) unload_datafile(COMPDATA);
        for (SAMPLE *s : SFX)
            if (s) destroy_sample(s);
        for (BITMAP *b : IMAGE)
            if (b) destroy_bitmap(b);
        reset_slots();
    }

    std::string original(const char *name) { return read_file(res_path(name)); }
    std::string path(const char *name) { return dir + "/" + name; }

    // The six files, with one replaced (or removed when data is null).
    void prepare(const char *name, const std::string *data)
    {
        for (const char *n : RESOURCES) {
            unlink(path(n).c_str());
            if (strcmp(n, name) != 0) write_file(path(n), original(n));
            else if (data) write_file(path(n), *data);
        }
        sys_set_data_dir(dir.c_str());
    }
};

TEST_F(Resources, IntactFilesFillEverySlotAndMakeTheFontCurrent)
{
    prepare("", nullptr);
    ASSERT_EQ(load_resources(), 1) << load_error;
    ASSERT_NE(COMPDATA, nullptr);
    EXPECT_EQ(COMPDATA[0].type, DAT_FONT);
    EXPECT_EQ(font, (FONT *)COMPDATA[0].dat);
    EXPECT_NE(SFX[0], nullptr);
    EXPECT_NE(SFX[1], nullptr);
    EXPECT_NE(SFX[0], SFX[1]);
    for (BITMAP *b : IMAGE) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(bitmap_color_depth(b), 16);
    }
}

TEST_F(Resources, EachDamageFailsNamingTheFileOrLoads)
{
    const std::string noise("\x93\x07\xe1\x3c\x00\xff\x52\x18\xa6\x4d", 10);
    const std::string font_file = original("fonts.dat");
    const std::string sprites = original("HISprite.pcx");
    const std::string title = original("QuorlED.pcx");
    const std::string wav = original("select.wav");
    const std::string pcx8 = pcx_of(8, 640, 80);
    const std::string font1 = datafile({{"FONT", font_body(1)}});
    struct Case {
        const char *what;
        const char *file;
        bool remove;
        std::string data;
        bool loads;
        const char *says; // besides the file's path
    } cases[] = {
        {"fonts.dat missing", "fonts.dat", true, "", false, ""},
        {"select.wav missing", "select.wav", true, "", false, ""},
        {"escape.wav missing", "escape.wav", true, "", false, ""},
        {"HISprite.pcx missing", "HISprite.pcx", true, "", false, ""},
        {"QuorlED.pcx missing", "QuorlED.pcx", true, "", false, ""},
        {"EDBar.pcx missing", "EDBar.pcx", true, "", false, ""},
        {"fonts.dat noise", "fonts.dat", false, noise, false, ""},
        {"select.wav noise", "select.wav", false, noise, false, ""},
        {"escape.wav noise", "escape.wav", false, noise, false, ""},
        {"HISprite.pcx noise", "HISprite.pcx", false, noise, false, ""},
        {"QuorlED.pcx noise", "QuorlED.pcx", false, noise, false, ""},
        {"EDBar.pcx noise", "EDBar.pcx", false, noise, false, ""},
        {"empty fonts.dat", "fonts.dat", false, "", false, ""},
        {"empty EDBar.pcx", "EDBar.pcx", false, "", false, ""},
        // The sprite cells reach (149, 43).
        {"sprite sheet 149 x 44", "HISprite.pcx", false, pcx_of(16, 149, 44), false, "149 x 44"},
        {"sprite sheet 150 x 43", "HISprite.pcx", false, pcx_of(16, 150, 43), false, "150 x 43"},
        {"sprite sheet just 150 x 44", "HISprite.pcx", false, pcx_of(16, 150, 44), true, ""},
        {"256-colour HUD bar", "EDBar.pcx", false, pcx8, true, ""},
        {"first object is data", "fonts.dat", false, datafile({{"DATA", "abcd"}}), false, "not a font"},
        {"font only second", "fonts.dat", false, datafile({{"DATA", "abcd"}, {"FONT", font_body(1)}}),
         false, "not a font"},
        {"no objects", "fonts.dat", false, datafile({}), false, "not a font"},
        {"a font, then other data", "fonts.dat", false,
         datafile({{"FONT", font_body(1)}, {"DATA", "abcd"}}), true, ""},
        {"one-byte-a-pixel font", "fonts.dat", false, datafile({{"FONT", font_body(0)}}), true, ""},
        {"compressed file", "fonts.dat", false, packed_datafile(font_body(1), true), true, ""},
        {"compressed font chunk", "fonts.dat", false, packed_datafile(font_body(1), false), true, ""},
        // Cut-off and damaged datafiles that the library itself reads past
        // its array (count cut off or 0xFFFFFFFF), crashes on (type cut off
        // or 0xFFFFFFFF: a null loader is called), aborts on (a depth it has
        // no bitmaps for: a double free), or takes as garbage glyphs (sizes
        // beyond the file; a range of 2^31 glyphs would exhaust memory).
        {"fonts.dat cut after its magic", "fonts.dat", false, font_file.substr(0, 8), false, ""},
        {"fonts.dat cut after its count", "fonts.dat", false, font_file.substr(0, 12), false, ""},
        {"fonts.dat cut to 24 bytes", "fonts.dat", false, font_file.substr(0, 24), false, ""},
        {"fonts.dat cut to 100 bytes", "fonts.dat", false, font_file.substr(0, 100), false, ""},
        {"fonts.dat one byte short", "fonts.dat", false, font_file.substr(0, font_file.size() - 1),
         false, ""},
        {"count says 0xFFFFFFFF", "fonts.dat", false, font1.substr(0, 8) + be32(0xFFFFFFFF) +
         font1.substr(12), false, ""},
        {"object type 0xFFFFFFFF", "fonts.dat", false, font1.substr(0, 12) + be32(0xFFFFFFFF) +
         font1.substr(16), false, ""},
        {"font depth 28", "fonts.dat", false, with_byte(font1, FONT_DEPTH_AT, 28), false, ""},
        {"glyph 65535 wide", "fonts.dat", false,
         with_byte(with_byte(font1, FIRST_GLYPH_AT, '\xff'), FIRST_GLYPH_AT + 1, '\xff'), false, ""},
        {"range of a million glyphs", "fonts.dat", false,
         font1.substr(0, LAST_GLYPH_AT) + be32(0xFFFFF) + font1.substr(LAST_GLYPH_AT + 4), false, ""},
        {"compressed file, font depth 28", "fonts.dat", false,
         packed_datafile(with_byte(font_body(1), 4, 28), true), false, ""},
        {"compressed font chunk, font depth 28", "fonts.dat", false,
         packed_datafile(with_byte(font_body(1), 4, 28), false), false, ""},
        // The library crashes on the first (its bitmap size overflows) and
        // takes the others for pictures: one 0 pixels wide, the rest with
        // garbage where the file ends.
        {"sprite sheet says 65536 x 65536", "HISprite.pcx", false,
         pcx_window(sprites, 0, 0, 65535, 65535), false, "damaged"},
        {"sprite sheet says xmax < xmin", "HISprite.pcx", false, pcx_window(sprites, 10, 0, 9, 43),
         false, "damaged"},
        {"sprite sheet cut to 200 bytes", "HISprite.pcx", false, sprites.substr(0, 200), false,
         "cut short"},
        {"title cut to its header", "QuorlED.pcx", false, title.substr(0, 128), false, "cut short"},
        {"title one byte short", "QuorlED.pcx", false, title.substr(0, title.size() - 1), false,
         "cut short"},
        {"256-colour picture without its palette", "EDBar.pcx", false,
         pcx8.substr(0, pcx8.size() - 769), false, "cut short"},
        {"select.wav header only", "select.wav", false, wav.substr(0, 44), false, ""},
        {"select.wav one byte short", "select.wav", false, wav.substr(0, wav.size() - 1), false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prepare(c.file, c.remove ? nullptr : &c.data);
        load_error[0] = 0;
        int ok = load_resources();
        if (c.loads) {
            EXPECT_EQ(ok, 1) << load_error;
        } else {
            EXPECT_EQ(ok, 0);
            std::string err = load_error;
            EXPECT_NE(err.find(path(c.file)), std::string::npos) << err;
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
            EXPECT_EQ(err.find('\n'), std::string::npos) << err;
        }
        free_slots();
    }
}

// ------------------------------------------------------------ sound check

// Without a display only the library's silent driver exists, and it answers
// the voice count of a real one: the check must still find no sound.
TEST(SoundCheck, OnlyTheSilentDriverLeavesSoundOff)
{
    ASSERT_TRUE(start_allegro());
    int saved = SND_SOUNDENABLE;
    SND_SOUNDENABLE = 1;
    sound_check();
    EXPECT_EQ(SND_SOUNDENABLE, 0);
    remove_sound();
    SND_SOUNDENABLE = saved;
}

} // namespace
