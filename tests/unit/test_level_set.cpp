// The names of a level's neighbours in its set: the last run of digits of
// the file's own name one higher or lower, its width kept; and the previous
// of an unpadded number, which takes the file that is there.
#include "level_set.h"

#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "document.h"
#include "history.h"
#include "level.h"
#include "message.h"
#include "options.h"
#include "recovery.h"
#include "support/file_bytes.h"
#include "support/temp_files.h"

namespace {

TEST(LevelSet, TheNextAndThePreviousName)
{
    const std::string long_stem(LEVEL_NAME_MAX - 5, 'a'); // + "9.map": the longest name
    const std::string deep(LEVEL_PATH_MAX - 12, 'd');     // + "/level99.map": the longest path
    const struct {
        std::string path;
        int step, keep_width;
        int result;
        std::string name;
    } cases[] = {
        {"level003.map", 1, 1, SET_NAMED, "level004.map"},
        {"level003.map", -1, 1, SET_NAMED, "level002.map"},
        {"castle9.map", 1, 1, SET_NAMED, "castle10.map"},
        {"level010.map", -1, 1, SET_NAMED, "level009.map"},
        {"level010.map", -1, 0, SET_NAMED, "level009.map"}, // padded already: stays so
        {"castle10.map", -1, 1, SET_NAMED, "castle09.map"},
        {"castle10.map", -1, 0, SET_NAMED, "castle9.map"},
        {"castle1000.map", -1, 0, SET_NAMED, "castle999.map"},
        {"level999.map", 1, 1, SET_NAMED, "level1000.map"},
        {"level001.map", -1, 1, SET_NAMED, "level000.map"},
        {"l1.map", -1, 0, SET_NAMED, "l0.map"},
        {"level000.map", -1, 1, SET_NONE_BEFORE, ""},
        {"level0.map", -1, 0, SET_NONE_BEFORE, ""},
        {"level000.map", 1, 1, SET_NAMED, "level001.map"},
        {"2.map", 1, 1, SET_NAMED, "3.map"},
        {"a1b22c.map", 1, 1, SET_NAMED, "a1b23c.map"}, // the last run only
        {"lvl.v2", 1, 1, SET_NAMED, "lvl.v3"},          // wherever it is
        {"castle.map", 1, 1, SET_NO_NUMBER, ""},
        {"", 1, 1, SET_NO_NUMBER, ""},
        {"w2/castle.map", 1, 1, SET_NO_NUMBER, ""},     // the folder's digits are not the name's
        {"w2/l7.map", 1, 1, SET_NAMED, "w2/l8.map"},
        {"/data/set4/l09.map", -1, 1, SET_NAMED, "/data/set4/l08.map"},
        // A number of more digits than any integer holds.
        {"l99999999999999999999999.map", 1, 1, SET_NAMED, "l100000000000000000000000.map"},
        {"l10000000000000000000000.map", -1, 0, SET_NAMED, "l9999999999999999999999.map"},
        // A name or a path that a digit more would take past its bound.
        {long_stem + "8.map", 1, 1, SET_NAMED, long_stem + "9.map"},
        {long_stem + "9.map", 1, 1, SET_TOO_LONG, ""},
        {long_stem + "9.map", -1, 1, SET_NAMED, long_stem + "8.map"},
        {deep + "/level98.map", 1, 1, SET_NAMED, deep + "/level99.map"},
        {deep + "/level99.map", 1, 1, SET_TOO_LONG, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.substr(0, 60) + (c.step > 0 ? " ]" : " [") +
                     (c.keep_width ? "" : " unpadded"));
        char out[SYS_PATH_SIZE] = "";
        EXPECT_EQ(level_in_set(c.path.c_str(), c.step, c.keep_width, out, sizeof out), c.result);
        if (c.result == SET_NAMED) {
            EXPECT_EQ(out, c.name);
        }
    }
}

TEST(LevelSet, ANameThatDoesNotFitTheBufferIsRefused)
{
    char out[13];
    EXPECT_EQ(level_in_set("level008.map", 1, 1, out, sizeof out), SET_NAMED);
    EXPECT_STREQ(out, "level009.map");
    EXPECT_EQ(level_in_set("level999.map", 1, 1, out, sizeof out), SET_TOO_LONG);
}

// [ from castle10.map goes back to castle9.map when that is the file there,
// and to castle09.map (the padded name) when that one is, or when neither is.
TEST(LevelSet, ThePreviousIsTheFileThatIsThere)
{
    const struct {
        const char *what;
        std::vector<std::string> files;
        std::string from;
        int step;
        std::string to;
    } cases[] = {
        {"an unpadded set", {"castle9.map"}, "castle10.map", -1, "castle9.map"},
        {"a padded set", {"castle09.map"}, "castle10.map", -1, "castle09.map"},
        {"both there", {"castle9.map", "castle09.map"}, "castle10.map", -1, "castle09.map"},
        {"neither there: a new level", {}, "castle10.map", -1, "castle09.map"},
        {"a run that began with a zero", {"castle9.map"}, "castle010.map", -1, "castle009.map"},
        {"the next", {"castle09.map"}, "castle8.map", 1, "castle9.map"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = make_temp_dir("levelset");
        for (const auto &f : c.files)
            write_file(dir + "/" + f, "");
        char out[SYS_PATH_SIZE] = "";
        EXPECT_EQ(level_beside((dir + "/" + c.from).c_str(), c.step, out, sizeof out), SET_NAMED);
        EXPECT_EQ(out, dir + "/" + c.to);
        remove_temp_dir(dir);
    }
    char out[SYS_PATH_SIZE];
    EXPECT_EQ(level_beside("castle.map", -1, out, sizeof out), SET_NO_NUMBER);
    EXPECT_EQ(level_beside("castle0.map", -1, out, sizeof out), SET_NONE_BEFORE);
}

// A set of two levels in a temp folder, the first open as at start.
class Walking : public ::testing::Test {
  protected:
    std::string dir, one, two, three;
    std::string one_bytes, two_bytes, empty_bytes; // a block at (3, 2); one at (9, 9); none
    char saved_filename[sizeof FILENAME];
    long long t0; // the clock at the fixture's start: later than any earlier test's presses

    std::string grid_bytes()
    {
        int size;
        const char *b = level_file_bytes(&size);
        return std::string(b, (size_t)size);
    }
    void SetUp() override
    {
        static long long clock;
        t0 = clock += 1000000;
        memcpy(saved_filename, FILENAME, sizeof FILENAME);
        dir = make_temp_dir("levelset");
        one = dir + "/level001.map";
        two = dir + "/level002.map";
        three = dir + "/level003.map";
        empty_level_as_at_start();
        empty_bytes = grid_bytes();
        LEVEL[2][3] = 5;
        one_bytes = grid_bytes();
        empty_level_as_at_start();
        LEVEL[9][9] = 2;
        two_bytes = grid_bytes();
        empty_level_as_at_start();
        write_file(one, one_bytes);
        write_file(two, two_bytes);
        snprintf(FILENAME, sizeof FILENAME, "%s", one.c_str());
        open_loaded_document();
        history_clear();
    }
    void TearDown() override
    {
        close_document();
        history_clear();
        remove_temp_dir(dir);
        memcpy(FILENAME, saved_filename, sizeof FILENAME);
        empty_level_as_at_start();
    }
    // An edit as the frame loop makes one: an undo step.
    void edit(int row, int col, int type)
    {
        history_mark();
        LEVEL[row][col] = (signed char)type;
        history_commit();
        publish_grid();
    }
};

// Each level opened is its file's grid alone, with no ' *', nothing to undo
// and the message of a start; one not there yet is an empty new level.
TEST_F(Walking, EachLevelOpensAsAtStart)
{
    edit(0, 0, 1);
    save_document(); // nothing unsaved, and an undo step behind
    const std::string saved = grid_bytes();
    const struct {
        int step;
        std::string file, grid, message;
    } walk[] = {
        {1, two, two_bytes, "loaded level002.map"},
        {1, three, empty_bytes, "new level level003.map: S creates it"},
        {-1, two, two_bytes, "loaded level002.map"},
        {-1, one, saved, "loaded level001.map"},
        {-1, dir + "/level000.map", empty_bytes, "new level level000.map: S creates it"},
    };
    for (const auto &w : walk) {
        SCOPED_TRACE(w.file);
        walk_level_set(w.step, t0);
        EXPECT_EQ(FILENAME, w.file);
        EXPECT_EQ(grid_bytes(), w.grid);
        EXPECT_STREQ(message_text(), w.message.c_str());
        EXPECT_FALSE(grid_modified());
        EXPECT_FALSE(history_undo()) << "an undo step crossed from the level left";
    }
    walk_level_set(-1, t0);
    EXPECT_STREQ(message_text(), "no level before level000.map");
    EXPECT_EQ(FILENAME, dir + "/level000.map");
}

// With unsaved edits a key opens the level only when pressed again within
// 3 s; the edits are then in the level's copy, which the next opening of
// that level finds and R restores.
TEST_F(Walking, UnsavedEditsWaitForTheSameKeyAgain)
{
    const std::string warn_next = "unsaved edits: S saves them, ] again keeps them in the "
                                  "recovery copy",
                      warn_previous = "unsaved edits: S saves them, [ again keeps them in the "
                                      "recovery copy";
    const struct {
        const char *what;
        std::vector<std::pair<int, long long>> presses; // (step, ms after the first)
        bool opened;
        std::string message;
    } cases[] = {
        {"] once", {{1, 0}}, false, warn_next},
        {"[ once", {{-1, 0}}, false, warn_previous},
        {"] again at 3 s", {{1, 0}, {1, 3000}}, true, "loaded level002.map"},
        {"] again past 3 s", {{1, 0}, {1, 3001}}, false, warn_next},
        {"] again soon after a late one", {{1, 0}, {1, 4000}, {1, 5000}}, true,
         "loaded level002.map"},
        {"] then [", {{1, 0}, {-1, 500}}, false, warn_previous},
        {"] then [ then ]", {{1, 0}, {-1, 500}, {1, 1000}}, false, warn_next},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        edit(5, 6, 4);
        const std::string edited = grid_bytes();
        for (const auto &p : c.presses)
            walk_level_set(p.first, t0 + p.second);
        EXPECT_STREQ(message_text(), c.message.c_str());
        EXPECT_EQ(FILENAME, c.opened ? two : one);
        EXPECT_EQ(read_file(one), one_bytes) << "the level left is never written";
        if (!c.opened) {
            EXPECT_EQ(grid_bytes(), edited);
            continue;
        }
        EXPECT_EQ(read_file(one + ".unsaved"), edited);
        walk_level_set(-1, t0 + 20000);
        EXPECT_STREQ(message_text(),
                     "loaded level001.map; unsaved edits of an earlier session: R restores them");
        EXPECT_EQ(grid_bytes(), one_bytes);
        EXPECT_TRUE(restore_unsaved_edits());
        EXPECT_EQ(grid_bytes(), edited);
    }
}

// Edits no copy can keep stay in the grid until S: the level is not left.
TEST_F(Walking, EditsThatNoCopyCanKeepHoldTheLevel)
{
    for (int n = 1; n <= COPIES_MAX; n++) {
        char name[SYS_PATH_SIZE];
        ASSERT_TRUE(copy_name(name, sizeof name, one.c_str(), n));
        ASSERT_EQ(mkdir(name, 0700), 0);
    }
    edit(5, 6, 4);
    const std::string edited = grid_bytes();
    testing::internal::CaptureStderr();
    walk_level_set(1, t0);
    walk_level_set(1, t0 + 100);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(message_text(), "not opened: cannot keep the unsaved edits in "
                                 "level001.map.unsaved: every name up to "
                                 "level001.map.unsaved.99 is taken");
    EXPECT_NE(err.find("every name up to"), std::string::npos) << err;
    EXPECT_EQ(FILENAME, one);
    EXPECT_EQ(grid_bytes(), edited);
    tend_recovery_copy();
    EXPECT_STREQ(message_text(), "not opened: cannot keep the unsaved edits in "
                                 "level001.map.unsaved: every name up to "
                                 "level001.map.unsaved.99 is taken")
        << "the copy's own news says no more than that";

    save_document();
    walk_level_set(1, t0 + 200);
    EXPECT_EQ(FILENAME, two) << "saved, nothing holds it";
}

} // namespace
