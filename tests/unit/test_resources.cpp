// Resource loading: the slots the program starts with, load_resources over
// intact files, and the line it ends the editor with for a bad one.
#include "resources.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/data_dirs.h"
#include "support/datafile_bytes.h"
#include "support/file_bytes.h"
#include "support/headless_allegro.h"
#include "support/pcx_bytes.h"
#include "support/temp_files.h"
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
    const std::string bar = pcx_of(8, 640, 80), sheet = pcx_of(16, 150, 44);
    const struct {
        const char *what, *file;
        const std::string *data;
    } cases[] = {
        {"generated files", "", nullptr},
        {"256-colour HUD bar", "EDBar.pcx", &bar},
        {"sprite sheet just 150 x 44", "HISprite.pcx", &sheet},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prepare(c.file, c.data);
        load_resources();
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
        free_slots();
    }
}

// The one line: "quorled: cannot load|use WHAT PATH: REASON".
std::string line_pattern(const std::string &path, const char *says)
{
    std::string p;
    for (char c : path)
        p += c == '.' ? std::string("\\.") : std::string(1, c);
    return std::string("^quorled: cannot (load|use) [a-z ]+ ") + p + ": [^\n]*" + says +
           "[^\n]*\n$";
}

// Each of the six files missing or refused by its check, and a sprite sheet
// too small for the sprite cells (they reach (149, 43)), end the editor with
// status 1 and that line. quorlmap's loads print the same line and go on.
TEST_F(Resources, EachBadFileEndsTheEditorWithOneLineNamingIt)
{
    struct Case {
        const char *file;
        bool remove;
        std::string data;
        const char *says;
    } cases[] = {
        {"fonts.dat", true, "", "No such file"},
        {"select.wav", true, "", "No such file"},
        {"escape.wav", true, "", "No such file"},
        {"HISprite.pcx", true, "", "No such file"},
        {"QuorlED.pcx", true, "", "No such file"},
        {"EDBar.pcx", true, "", "No such file"},
        {"fonts.dat", false, datafile({{"FONT", font_body(1, 0, 8)}}), "glyph of no pixels"},
        {"select.wav", false, original("select.wav").substr(0, 40), "cut short"},
        {"escape.wav", false, "RIFF", "not a RIFF WAVE"},
        {"HISprite.pcx", false, pcx_window(original("HISprite.pcx"), 0, 0, 65534, 21845),
         "out of bounds"},
        {"QuorlED.pcx", false, original("QuorlED.pcx").substr(0, 1000), "cut short"},
        {"EDBar.pcx", false, "", "cut short"},
        {"HISprite.pcx", false, pcx_of(16, 149, 44), "149 x 44, smaller than 150 x 44"},
        {"HISprite.pcx", false, pcx_of(16, 150, 43), "150 x 43, smaller than 150 x 44"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.says);
        prepare(c.file, c.remove ? nullptr : &c.data);
        std::string line = line_pattern(path(c.file), c.says);
        EXPECT_EXIT(load_resources(), ::testing::ExitedWithCode(1), line);
        if (!strcmp(c.file, "HISprite.pcx") || !strcmp(c.file, "fonts.dat") ||
            !strcmp(c.file, "EDBar.pcx")) {
            ::testing::internal::CaptureStderr();
            int ok = c.file[0] == 'H' ? load_sprite_sheet() : load_hud_resources();
            std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(ok, 0);
            EXPECT_TRUE(::testing::internal::RE::PartialMatch(said, line.c_str())) << said;
            free_slots();
        }
    }
}

// The library's open of a FIFO would wait for a writer for ever.
TEST_F(Resources, AFifoOrAFolderForAResourceEndsTheStartAtOnce)
{
    for (const char *name : {"fonts.dat", "escape.wav", "EDBar.pcx"}) {
        for (bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(name) + (fifo ? " as a FIFO" : " as a folder"));
            prepare(name, nullptr);
            ASSERT_EQ(fifo ? mkfifo(path(name).c_str(), 0644) : mkdir(path(name).c_str(), 0755), 0);
            EXPECT_EXIT(load_resources(), ::testing::ExitedWithCode(1),
                        line_pattern(path(name), "not a regular file"));
            remove(path(name).c_str());
        }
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
