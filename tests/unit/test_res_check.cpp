// The resource checks: every file the library reads correctly passes (and
// then loads and works), every damaged one is refused with its reason
// before the library's loader sees it.
#include <allegro.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "res_check.h"
#include "support/bytes.h"
#include "support/data_dirs.h"
#include "support/datafile_bytes.h"
#include "support/file_bytes.h"
#include "support/headless_allegro.h"
#include "support/pcx_bytes.h"
#include "support/temp_files.h"
#include "support/wav_bytes.h"

namespace {

// Writes resource files to a temporary folder, some generated and some built byte by byte, and
// runs the resource checks on them. A check answers with a null pointer for a file it accepts and
// with a reason text for one it refuses. Accepted files go on to Allegro's own loader and are
// drawn with or read, which shows that the checks let through only what the library can use in
// these cases. Refused files never reach the loader, and a fragment of the reason is compared so
// that a refusal on other grounds fails the test. The tests share one fixture, which starts
// Allegro and owns the folder, and each file replaces the last at the same path.
enum Kind { FONT_FILE, WAV_FILE, PCX_FILE };

// Sends the path to the check for its kind and passes the answer on unchanged: null means
// accepted, anything else is the reason. Any value that is neither FONT_FILE nor WAV_FILE falls to
// the PCX check, so a new kind needs its own branch here and in load_and_use.
const char *check(Kind kind, const std::string &path)
{
    return kind == FONT_FILE ? res_check_datafile(path.c_str())
           : kind == WAV_FILE    ? res_check_wav(path.c_str())
                            : res_check_pcx(path.c_str());
}

// Loads the file with the library and uses it as the editor does; returns
// what went wrong, or "".
std::string load_and_use(Kind kind, const std::string &path)
{
    // Each early return in this branch that comes after a successful load unloads the datafile
    // first, since d owns all the objects in it.
    if (kind == FONT_FILE) {
        DATAFILE *d = load_datafile(path.c_str());
        if (!d)
            return "load_datafile failed";
        // The editor's font is taken from the first object, so the type is tested before dat is
        // cast to FONT; the cast itself checks nothing.
        if (d[0].type != DAT_FONT) {
            unload_datafile(d);
            return "first object is no font";
        }
        // Drawing into a memory bitmap makes the library walk the glyph data, which loading alone
        // does not do, and needs no visible screen.
        BITMAP *b = create_bitmap(640, 80);
        // The text mixes capitals, digits, a space, a colon and a hyphen, so several glyphs are
        // looked up. Fonts without glyphs come through here too, so lookups that find nothing are
        // exercised as well. The background of -1 leaves the pixels around the glyphs as they are.
        textout_ex(b, (FONT *)d[0].dat, "X-POS: 63 BTYPE: 6", 2, 2, makecol(0, 0, 0), -1);
        destroy_bitmap(b);
        // Only now may the datafile go: the FONT used for drawing is part of it.
        unload_datafile(d);
    } else if (kind == WAV_FILE) {
        SAMPLE *s = load_wav(path.c_str());
        // The null test has to come first, as the length is read through the same pointer.
        if (!s || s->len < 1)
            return "load_wav gave no sound";
        destroy_sample(s);
    } else {
        PALETTE pal;
        BITMAP *p = load_pcx(path.c_str(), pal);
        if (!p)
            return "load_pcx failed";
        BITMAP *b = create_bitmap(640, 480);
        // blit clips to both bitmaps, so a 151 x 45 picture copies only its own pixels and one
        // wider than 640 is cut at the target's edge. The target may thus keep one size for all
        // cases.
        blit(p, b, 0, 0, 0, 0, 640, 480);
        destroy_bitmap(b);
        destroy_bitmap(p);
    }
    return "";
}

// Gives each test a fresh folder and a started Allegro. googletest calls TearDown even when SetUp
// skipped or failed, and dir may then still be an empty string.
class ResCheck : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override
    {
        // Without the folder of generated resources the tests are skipped rather than failed. The
        // skip returns from SetUp, so neither Allegro nor a temporary folder is started or made
        // for it.
        if (!res_dir())
            GTEST_SKIP() << "QUORLED_RES_DIR unset";
        ASSERT_TRUE(start_allegro());
        dir = make_temp_dir("check");
        // A fatal failure in SetUp keeps the test body from running, so no test builds paths from
        // an empty dir, which would point at the root folder.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { remove_temp_dir(dir); }

    // Reads a generated resource whole, as raw material that the tests use intact or damage in
    // memory; the file itself is not written to. A missing or empty one is reported with EXPECT,
    // because ASSERT can only be used in functions that return void, and the caller goes on with
    // an empty string.
    std::string original(const char *name)
    {
        std::string s = read_file(res_path(name));
        EXPECT_FALSE(s.empty()) << name;
        return s;
    }
    // Writes the bytes to one fixed name and returns its path. A second call in the same test
    // replaces the first file, so a caller must be done with one case before it writes the next.
    std::string file(const std::string &data)
    {
        std::string p = dir + "/resource";
        write_file(p, data);
        return p;
    }
};

// One file that must pass: the label for failure messages, the check and loader to use, and the
// complete file contents.
struct Accepted {
    const char *what;
    Kind kind;
    std::string data;
};

// Runs each case through the check and then through the library. The cases sit on the edges of
// what is allowed, such as a picture exactly RES_MAX_PICTURE_SIDE wide, so a check made too strict
// fails here just as one made too lax fails in the test of damaged files.
TEST_F(ResCheck, FilesTheLibraryReadsPassAndThenLoadAndWork)
{
    // This is only the body of a FONT object, to be wrapped by datafile, chunk or packed_datafile.
    // In the test of damaged files the same name holds a complete datafile.
    const std::string font1 = font_body(1);
    // Some sizes worked out: a range from 32 to 31 holds 31 - 32 + 1 = 0 glyphs. The old font of
    // fewer glyphs keeps 2 + 10 * (4 + 48) = 522 bytes: two leading bytes, then ten glyphs of 6 x
    // 8 = 48 pixels, each after four bytes of width and height. A chunk's second size is negative
    // when the chunk is compressed, so be32(3) and be32(-3UL) stand for three stored bytes that
    // unpack to three.
    const Accepted cases[] = {
        {"generated fonts.dat", FONT_FILE, original("fonts.dat")},
        {"generated select.wav", WAV_FILE, original("select.wav")},
        {"generated escape.wav", WAV_FILE, original("escape.wav")},
        {"generated HISprite.pcx", PCX_FILE, original("HISprite.pcx")},
        {"generated QuorlED.pcx", PCX_FILE, original("QuorlED.pcx")},
        {"generated EDBar.pcx", PCX_FILE, original("EDBar.pcx")},
        // A depth byte of 255 is read as one bit a pixel, like 1.
        {"one-bit font, depth byte 255", FONT_FILE, datafile({{"FONT", font_body(255)}})},
        {"8-bit colour font, depth byte 0", FONT_FILE, datafile({{"FONT", font_body(0)}})},
        {"16-bit colour font", FONT_FILE, datafile({{"FONT", font_body(16)}})},
        {"24-bit colour font", FONT_FILE, datafile({{"FONT", font_body(24)}})},
        {"a font of one range of no glyphs", FONT_FILE,
         datafile({{"FONT", be16(0) + be16(1) + (char)208 + be32(32) + be32(31)}})},
        // What dat writes for a picture in which it finds no glyphs.
        {"a colour range of no glyphs and depth byte 208", FONT_FILE,
         datafile({{"FONT", be16(0) + be16(2) + font_range(8) + (char)208 + be32(32) + be32(31)}})},
        {"two one-bit ranges", FONT_FILE,
         datafile({{"FONT", be16(0) + be16(2) + font_range(1) + font_range(255)}})},
        {"old proportional font", FONT_FILE,
         datafile({{"FONT", proportional_font_body(5, 9)}})},
        {"old proportional font of fewer glyphs", FONT_FILE,
         datafile({{"FONT", proportional_font_body(6, 8).substr(0, 2 + 10 * (4 + 48))}})},
        {"old fixed font", FONT_FILE, datafile({{"FONT", be16(8) + std::string(95 * 8, 'f')}})},
        {"whole file compressed", FONT_FILE, packed_datafile("FONT", font1, true)},
        {"font chunk compressed", FONT_FILE, packed_datafile("FONT", font1, false)},
        {"a font, then every other kind of object", FONT_FILE,
         datafile({{"FONT", font1},
                   {"BMP ", bitmap_body(8, 5, 3)},
                   {"BMP ", bitmap_body(16, 5, 3)},
                   {"BMP ", bitmap_body(-32, 5, 3)},
                   {"CMP ", bitmap_body(24, 4, 4)},
                   {"XCMP", bitmap_body(8, 4, 4)},
                   {"RLE ", rle_body(RLE_RUNS, RLE_RUNS.size())},
                   {"SAMP", be16(8) + be16(11025) + be32(6) + "sample"},
                   {"SAMP", be16(0xFFF0) + be16(8000) + be32(2) + "stereo16"},
                   {"MIDI", be16(96) + be32(3) + "\x90\x40\x7f" + std::string(31 * 4, '\0')},
                   {"PAL ", std::string(768, '\x20')},
                   {"DATA", "any bytes"},
                   {"FILE", objects({{"DATA", "inner"}, {"BMP ", bitmap_body(8, 2, 2)}})}})},
        // Copies from the ring's zeroed start give zeros.
        {"compressed chunk copying from the ring's start", FONT_FILE,
         "slh.ALL." + be32(2) + chunk("FONT", font_body(1)) + "DATA" + be32(3) +
             be32(-3UL) + std::string(3, '\0')},
        {"properties before objects", FONT_FILE,
         "slh.ALL." + be32(1) + "propNAME" + be32(4) + "FONT" + chunk("FONT", font1)},
        {"stereo 8-bit sound", WAV_FILE, wav_of(2, 8, 22050, std::string(400, '\x80'))},
        {"16-bit sound after a LIST chunk", WAV_FILE,
         wav_of(1, 16, 44100, std::string(400, '\x01'), "LIST" + le32(4) + "INFO")},
        {"256-colour picture", PCX_FILE, pcx_of(8, 640, 80)},
        {"24-bit picture of an odd width", PCX_FILE, pcx_of(16, 151, 45)},
        {"the widest picture", PCX_FILE, pcx_of(16, RES_MAX_PICTURE_SIDE, 2)},
    };
    for (const Accepted &c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = file(c.data);
        const char *why = check(c.kind, p);
        // The reason is streamed only when the comparison fails, and then it is not null, so a
        // passing case never prints a null pointer.
        EXPECT_EQ(why, nullptr) << why;
        // A refused file is kept from the loader, which could crash on it and take the remaining
        // cases down too.
        if (!why) {
            EXPECT_EQ(load_and_use(c.kind, p), "");
        }
    }
}

// One file that must be refused, with the reason expected for it.
struct Refused {
    const char *what;
    Kind kind;
    std::string data;
    // A fragment to be found anywhere in the reason, so the wording around it may change. It
    // should be particular enough to tell this reason from the others.
    const char *says;
};

// Nests a datafile of one DATA object in n FILE objects.
std::string nested(int n)
{
    // Starts as an object list, a four-byte count followed by the objects. Each turn of the loop
    // makes the whole list the body of a single FILE object in a new list, so nested(9) gives nine
    // FILE layers around the DATA object.
    std::string inner = objects({{"DATA", "x"}});
    for (int i = 0; i < n; i++)
        inner = objects({{"FILE", inner}});
    // The outermost list loses its four-byte count, because be32(2) already counts the font and
    // the outer FILE object. The font comes first so that the file is not refused as "not a font"
    // before the nesting is reached.
    return "slh.ALL." + be32(2) + chunk("FONT", font_body(1)) + inner.substr(4);
}

// Each case is meant to be sound up to one defect, since the reason is compared as well: an
// earlier defect would be reported in its place. Keep to that when adding a case, and build it
// from the pieces below.
TEST_F(ResCheck, DamagedFilesAreRefusedWithTheirReason)
{
    // The length is given because the fifth byte is zero; built from the literal alone, the string
    // would end after four bytes.
    const std::string noise("\x93\x07\xe1\x3c\x00\xff\x52\x18\xa6\x4d", 10);
    const std::string font_file = original("fonts.dat");
    // A complete datafile here, so offsets count from its magic: the object count is at bytes 8 to
    // 11 and the first object's type at 12 to 15, which the cases replace by joining substrings.
    const std::string font1 = datafile({{"FONT", font_body(1)}});
    const std::string packed = packed_datafile("FONT", font_body(1), true);
    // A datafile that announces two objects and holds only the first, a good font. A case appends
    // the second, damaged one, which shows that the check goes on past the font the editor needs.
    const std::string font_then = "slh.ALL." + be32(2) + chunk("FONT", font_body(1));
    // Cases change single header bytes of this file: the format tag at 20, the channels at 22 and
    // the bits per sample at 34. Cutting at 40 leaves the data tag without its size, and cutting
    // at 44 leaves the size without any sound. These offsets hold while the format chunk comes
    // first, is 16 bytes long and is followed directly by the data chunk.
    const std::string wav = original("select.wav");
    // The cases change the PCX header's bits per plane at byte 3, its planes at 65 and its bytes
    // per line at 66. Window corners are inclusive, so 0 to 65534 is 65535 pixels. At three bytes
    // a pixel, 65535 x 21846 comes to 4,295,032,830 bytes, which is past 2^32 and would leave just
    // 65,534 in 32 bits.
    const std::string sprites = original("HISprite.pcx");
    const std::string title = original("QuorlED.pcx");
    // The 256-colour palette ends the file: one marker byte and 256 * 3 = 768 bytes of colours.
    // Dropping 769 bytes removes it exactly, while dropping 10 leaves it incomplete; both have to
    // give the same reason.
    const std::string pcx8 = pcx_of(8, 640, 80);
    // The 16 bytes of a PCM format chunk: 2 + 2 + 4 + 4 + 2 + 2. Its first 14 bytes, used for the
    // chunk that is too short, lack just the bits per sample.
    const std::string fmt = le16(1) + le16(1) + le32(22050) + le32(22050) + le16(1) + le16(8);
    // The RIFF size covers the four bytes of "WAVE" as well as the chunks. With only a format
    // chunk, 8 + 16 = 24 bytes, it is 28.
    auto riff = [](const std::string &chunks) { return "RIFF" + le32(chunks.size() + 4) + "WAVE" + chunks; };
    const Refused cases[] = {
        {"datafile of noise", FONT_FILE, noise, "not a datafile"},
        {"empty datafile", FONT_FILE, "", "not a datafile"},
        {"datafile of the oldest format", FONT_FILE, "slh.all." + be16(1), "oldest format"},
        {"datafile of another magic", FONT_FILE, "slh.ALX." + be32(0), "not a datafile"},
        {"cut after its magic", FONT_FILE, font_file.substr(0, 8), "cut short"},
        {"cut after its count", FONT_FILE, font_file.substr(0, 12), "cut short"},
        {"cut to 24 bytes", FONT_FILE, font_file.substr(0, 24), "cut short"},
        {"cut to 100 bytes", FONT_FILE, font_file.substr(0, 100), "cut short"},
        {"one byte short", FONT_FILE, font_file.substr(0, font_file.size() - 1), "cut short"},
        {"compressed file cut short", FONT_FILE, packed.substr(0, packed.size() / 2), "cut short"},
        {"no objects", FONT_FILE, datafile({}), "not a font"},
        {"first object is data", FONT_FILE, datafile({{"DATA", "abcd"}}), "not a font"},
        {"font only second", FONT_FILE, datafile({{"DATA", "abcd"}, {"FONT", font_body(1)}}),
         "not a font"},
        // The library reads past its array, calls a null loader, frees
        // twice, or allocates gigabytes for these.
        {"count 0xFFFFFFFF", FONT_FILE, font1.substr(0, 8) + be32(0xFFFFFFFF) + font1.substr(12),
         "object count"},
        {"object type 0xFFFFFFFF", FONT_FILE,
         font1.substr(0, 12) + be32(0xFFFFFFFF) + font1.substr(16), "without a type"},
        {"object of type 0 in a compressed chunk", FONT_FILE,
         font_then + be32(0) + packed_datafile(std::string(4, '\0'), "abcd", false).substr(16),
         "without a type"},
        // The decoder never sets the ring's last 18 bytes before it writes
        // them: a copy from there takes whatever memory held.
        {"compressed file copying unset bytes", FONT_FILE, std::string("slh!\0\xee\xf0", 7),
         "before its start"},
        {"compressed chunk copying unset bytes", FONT_FILE,
         font_then + "DATA" + be32(3) + be32(-5UL) + std::string("\0\xee\xf2", 3),
         "before its start"},
        {"a compressed chunk in a compressed file", FONT_FILE,
         packed_datafile("FONT", font_body(1), true, true), "within compressed data"},
        {"font depth 28", FONT_FILE, with_byte(font1, FONT_DEPTH_AT, 28), "colour depth"},
        {"compressed file, font depth 28", FONT_FILE,
         packed_datafile("FONT", with_byte(font_body(1), 4, 28), true), "colour depth"},
        {"compressed font chunk, font depth 28", FONT_FILE,
         packed_datafile("FONT", with_byte(font_body(1), 4, 28), false), "colour depth"},
        {"a glyph 0 pixels wide", FONT_FILE, datafile({{"FONT", font_body(1, 0, 8)}}),
         "glyph of no pixels"},
        {"a glyph 0 pixels high", FONT_FILE, datafile({{"FONT", font_body(1, 8, 0)}}),
         "glyph of no pixels"},
        {"a one-bit glyph 65535 wide", FONT_FILE, datafile({{"FONT", font_body(1, 65535, 1)}}),
         "too large"},
        {"a colour glyph 65535 wide", FONT_FILE, datafile({{"FONT", font_body(8, 65535, 1)}}),
         "too large"},
        {"an old-format glyph 65535 wide", FONT_FILE,
         datafile({{"FONT", proportional_font_body(65535, 1)}}), "too large"},
        // The loader reads up to 224 glyphs: a 96th of 16192 x 16706 was a
        // 258 MiB bitmap.
        {"an old-format font's 96th glyph 2000 wide", FONT_FILE,
         datafile({{"FONT", proportional_font_body(6, 8) + be16(2000) + be16(1) +
                                std::string(2000, 'g')}}),
         "too large"},
        {"an old fixed font 5000 high", FONT_FILE,
         datafile({{"FONT", be16(5000) + std::string(1000, 'f')}}), "too large"},
        {"a range of a million glyphs", FONT_FILE,
         font1.substr(0, LAST_GLYPH_AT) + be32(0xFFFFF) + font1.substr(LAST_GLYPH_AT + 4),
         "cut short"},
        {"a range that ends before it begins", FONT_FILE,
         font1.substr(0, LAST_GLYPH_AT) + be32(30) + font1.substr(LAST_GLYPH_AT + 4), "range"},
        {"a one-bit range and one of no glyphs", FONT_FILE,
         datafile({{"FONT", be16(0) + be16(2) + font_range(1) + (char)208 + be32(32) + be32(31)}}),
         "mixes"},
        {"a font of no ranges", FONT_FILE, datafile({{"FONT", be16(0) + be16(0)}}),
         "without glyphs"},
        {"one-bit and colour ranges mixed", FONT_FILE,
         datafile({{"FONT", be16(0) + be16(2) + font_range(1) + font_range(8)}}), "mixes"},
        {"a property of negative size", FONT_FILE,
         "slh.ALL." + be32(1) + "propNAME" + be32(0xFFFFFFFF) + chunk("FONT", font_body(1)),
         "negative size"},
        {"datafiles nested nine deep", FONT_FILE, nested(9), "nested"},
        {"a bitmap of depth 5", FONT_FILE, font_then + chunk("BMP ", bitmap_body(5, 2, 2)),
         "colour depth"},
        {"a bitmap 0 pixels wide", FONT_FILE, font_then + chunk("BMP ", bitmap_body(8, 0, 2)),
         "bitmap of no pixels"},
        {"a bitmap 5000 pixels wide", FONT_FILE,
         font_then + chunk("BMP ", bitmap_body(8, 5000, 1)), "too large"},
        {"a bitmap cut short", FONT_FILE,
         font_then + chunk("BMP ", bitmap_body(16, 5, 3).substr(0, 20)), "cut short"},
        {"sprite runs longer than their data", FONT_FILE,
         font_then + chunk("RLE ", rle_body(RLE_RUNS, 5)), "longer than their data"},
        {"a sprite row longer than the sprite", FONT_FILE,
         font_then + chunk("RLE ", rle_body(with_byte(RLE_RUNS, 5, '\xfb'), 7)), "row longer"},
        {"a sprite row shorter than the sprite", FONT_FILE,
         font_then + chunk("RLE ", rle_body(with_byte(RLE_RUNS, 5, '\xfd'), 7)), "row shorter"},
        {"a sample of 12 bits", FONT_FILE,
         font_then + chunk("SAMP", be16(12) + be16(8000) + be32(2) + "abcd"), "cannot play"},
        {"a sample cut short", FONT_FILE,
         font_then + chunk("SAMP", be16(8) + be16(8000) + be32(20) + "abcd"), "cut short"},
        {"a MIDI track cut short", FONT_FILE,
         font_then + chunk("MIDI", be16(96) + be32(300) + "abc"), "cut short"},
        {"a chunk longer than the file", FONT_FILE,
         font_then + "DATA" + be32(100) + be32(100) + "abc", "cut short"},

        {"sound of noise", WAV_FILE, noise, "not a RIFF WAVE"},
        {"empty sound", WAV_FILE, "", "not a RIFF WAVE"},
        {"sound cut just after its data tag", WAV_FILE, wav.substr(0, 40), "cut short"},
        {"sound cut after its data size", WAV_FILE, wav.substr(0, 44), "cut short"},
        {"sound one byte short", WAV_FILE, wav.substr(0, wav.size() - 1), "cut short"},
        {"float sound", WAV_FILE, with_byte(wav, 20, 3), "PCM"},
        {"three channels", WAV_FILE, with_byte(wav, 22, 3), "PCM"},
        {"24-bit sound", WAV_FILE, with_byte(wav, 34, 24), "PCM"},
        {"sample rate 0", WAV_FILE, wav_of(1, 8, 0, "abcd"), "sample rate"},
        {"sample rate of a million", WAV_FILE, wav_of(1, 8, 1000000, "abcd"), "sample rate"},
        {"format chunk too short", WAV_FILE,
         riff("fmt " + le32(14) + fmt.substr(0, 14) + "data" + le32(2) + "ab"), "too short"},
        {"no data chunk", WAV_FILE, riff("fmt " + le32(16) + fmt), "no sound"},
        {"empty data chunk", WAV_FILE, wav_of(1, 16, 8000, ""), "no sound"},
        {"one byte of 16-bit sound", WAV_FILE, wav_of(1, 16, 8000, "a"), "no sound"},
        {"two data chunks", WAV_FILE, wav_of(1, 8, 8000, "abcd") + "data" + le32(2) + "ef",
         "more than one"},
        {"a chunk of negative length", WAV_FILE,
         wav_of(1, 8, 8000, "abcd", "JUNK" + le32(0xFFFFFFF0)), "negative length"},

        {"picture of noise", PCX_FILE, noise, "cut short"},
        {"empty picture", PCX_FILE, "", "cut short"},
        {"4 bits a plane", PCX_FILE, with_byte(sprites, 3, 4), "not a PCX"},
        {"two planes", PCX_FILE, with_byte(sprites, 65, 2), "not a PCX"},
        // The library's size computation overflows for the first two (its
        // loader then writes past its bitmap); the third takes 3.4 GB.
        {"65536 x 65536", PCX_FILE, pcx_window(sprites, 0, 0, 65535, 65535), "size is out of bounds"},
        {"24-bit 65535 x 21846", PCX_FILE, pcx_window(sprites, 0, 0, 65534, 21845),
         "size is out of bounds"},
        {"24-bit 65535 x 10922", PCX_FILE, pcx_window(sprites, 0, 0, 65534, 10921),
         "size is out of bounds"},
        {"a picture one pixel too wide", PCX_FILE,
         pcx_window(pcx_of(16, RES_MAX_PICTURE_SIDE + 1, 1), 0, 0, RES_MAX_PICTURE_SIDE, 0),
         "size is out of bounds"},
        {"xmax < xmin", PCX_FILE, pcx_window(sprites, 10, 0, 9, 43), "size is out of bounds"},
        {"rows shorter than the picture", PCX_FILE, with_byte(sprites, 66, 100), "out of bounds"},
        {"cut to 200 bytes", PCX_FILE, sprites.substr(0, 200), "cut short"},
        {"cut to its header", PCX_FILE, title.substr(0, 128), "cut short"},
        {"one byte short", PCX_FILE, title.substr(0, title.size() - 1), "cut short"},
        {"256 colours without the palette", PCX_FILE, pcx8.substr(0, pcx8.size() - 769),
         "palette is missing"},
        {"256 colours, palette cut", PCX_FILE, pcx8.substr(0, pcx8.size() - 10), "palette is missing"},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.what);
        // The path is a temporary that is gone after this statement, so the reason examined below
        // must not point into it.
        const char *why = check(c.kind, file(c.data));
        // Fatal, since strstr and strchr must not be given null. It ends the whole test, so the
        // cases after a wrongly accepted file are not run.
        ASSERT_NE(why, nullptr);
        EXPECT_NE(strstr(why, c.says), nullptr) << why;
        // The reason has to stay a single line.
        EXPECT_EQ(strchr(why, '\n'), nullptr) << why;
    }
}

// Files no loader should open: a FIFO would block it, a device or a huge
// sparse file feed it for ever.
TEST_F(ResCheck, OnlyRegularFilesOfBoundedSizeAreOpened)
{
    // The same name that file() uses, but here each case creates its own kind of entry there, or
    // none at all.
    const std::string p = dir + "/resource";
    struct Case {
        const char *what;
        // Creates the entry at the given path. A plain function pointer takes only lambdas without
        // captures, hence the path as a parameter. An ASSERT inside one returns from the lambda
        // alone, and the loop below carries on.
        void (*make)(const std::string &);
        const char *says;
    } cases[] = {
        {"missing", [](const std::string &) {}, "No such file"},
        {"a folder", [](const std::string &p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); },
         "not a regular file"},
        {"a FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         "not a regular file"},
        {"a link to /dev/zero",
         [](const std::string &p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "not a regular file"},
        {"a sparse file of 1 GiB",
         [](const std::string &p) {
             // truncate needs an existing file, so one byte is written first.
             write_file(p, "x");
             // Extends the file to 2^30 = 1,073,741,824 bytes. The added part reads as zeros and,
             // on file systems with sparse files, takes up almost no disk space.
             ASSERT_EQ(truncate(p.c_str(), 1L << 30), 0);
         },
         "bigger than"},
    };
    for (const Case &c : cases) {
        // The entry is made anew for each kind, so all three checks must turn it away on their
        // own: five cases by three kinds, 15 checks.
        for (Kind kind : {FONT_FILE, WAV_FILE, PCX_FILE}) {
            // The kind appears as its enum value: 0 for the font, 1 for the sound, 2 for the
            // picture.
            SCOPED_TRACE(std::string(c.what) + " of kind " + std::to_string(kind));
            c.make(p);
            const char *why = check(kind, p);
            ASSERT_NE(why, nullptr);
            EXPECT_NE(strstr(why, c.says), nullptr) << why;
            // Clears the path for the next round, where mkdir, mkfifo and symlink would fail on an
            // existing name and the missing case needs it free. remove also takes an empty folder,
            // and for the link it deletes the link, not /dev/zero. In the missing case it fails
            // without effect, so its result is not tested.
            remove(p.c_str());
        }
    }
}

} // namespace
