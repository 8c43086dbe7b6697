// The document: when the recovery copy is due, and a session's life with it
// in a temp folder: the copy appears with the bytes S would write, goes once
// the grid equals the file again, and an earlier session's copy is left
// alone until R restores it.
#include "document.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "level.h"
#include "message.h"
#include "support/file_bytes.h"
#include "support/temp_files.h"
#include "sys_file.h"
#include "sys_timer.h"

namespace {

TEST(RecoveryCopy, IsDueOnceItHasLaggedBehindTheGridForASecondAndAHalf)
{
    const struct {
        const char *what;
        long long now, lags_since;
        bool due;
    } cases[] = {
        {"the copy holds the grid", 100000, -1, false},
        {"a change this frame", 100000, 100000, false},
        {"a change a second ago", 101000, 100000, false},
        {"a change 1.5 s ago", 101500, 100000, true},
        {"a change long ago (the first of many since)", 190000, 100000, true},
        {"a change at the clock's start", 1500, 0, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(recovery_due(c.now, c.lags_since) != 0, c.due) << c.what;
}

class Document : public ::testing::Test {
  protected:
    std::string dir, level, copy;
    char saved_filename[sizeof FILENAME];

    void SetUp() override
    {
        memcpy(saved_filename, FILENAME, sizeof FILENAME);
        dir = make_temp_dir("document");
        ASSERT_FALSE(dir.empty());
        level = dir + "/mine.map";
        copy = level + ".unsaved";
        snprintf(FILENAME, sizeof FILENAME, "%s", level.c_str());
        memset(LEVEL, 0, sizeof LEVEL);
        memset(FILE_GRID, 0, sizeof FILE_GRID);
    }
    void TearDown() override
    {
        remove_temp_dir(dir);
        memcpy(FILENAME, saved_filename, sizeof FILENAME);
        memset(LEVEL, 0, sizeof LEVEL);
        memset(FILE_GRID, 0, sizeof FILE_GRID);
    }
    bool copy_there()
    {
        return access(copy.c_str(), F_OK) == 0;
    }
    std::string s_bytes()
    {
        int size;
        const char *b = level_file_bytes(&size);
        return std::string(b, (size_t)size);
    }
};

TEST_F(Document, CopyFollowsTheEditsAndGoesWhenTheGridIsTheFileAgain)
{
    open_document_keeping_grid();
    EXPECT_STREQ(document_title(), "Quorl Editor - mine.map");
    LEVEL[3][4] = 2;
    EXPECT_TRUE(grid_modified());
    EXPECT_STREQ(document_title(), "Quorl Editor - mine.map *");
    tend_recovery_copy();
    keep_unsaved_edits();
    ASSERT_TRUE(copy_there());
    EXPECT_EQ(read_file(copy), s_bytes());

    LEVEL[3][4] = 0; // undone back to the file's grid
    tend_recovery_copy();
    keep_unsaved_edits();
    EXPECT_FALSE(copy_there());
    EXPECT_STREQ(document_title(), "Quorl Editor - mine.map");

    LEVEL[3][4] = 5; // and S: the grid is the file's
    keep_unsaved_edits();
    EXPECT_TRUE(copy_there());
    save_level();
    keep_unsaved_edits();
    EXPECT_FALSE(copy_there());
    EXPECT_FALSE(grid_modified());
}

TEST_F(Document, AnEarlierSessionsCopyWaitsForR)
{
    LEVEL[7][7] = 6;
    std::string earlier = s_bytes();
    LEVEL[7][7] = 0;
    write_file(copy, earlier);
    open_document_keeping_grid();
    EXPECT_STREQ(document_title(),
                 "Quorl Editor - mine.map - unsaved edits found: R restores them");
    tend_recovery_copy();
    keep_unsaved_edits(); // a session that changes nothing leaves it as it was
    EXPECT_EQ(read_file(copy), earlier);

    EXPECT_TRUE(restore_unsaved_edits());
    EXPECT_EQ(LEVEL[7][7], 6);
    EXPECT_STREQ(document_title(), "Quorl Editor - mine.map *");
    save_level(); // the restored edits are in the file now: the copy goes
    keep_unsaved_edits();
    EXPECT_FALSE(copy_there());
    EXPECT_FALSE(restore_unsaved_edits()) << "nothing to restore";
}

// Another running session, as the kernel sees one: descriptors of its own
// holding the level file shared and, when it has one, its copy exclusive.
struct OtherSession {
    int level = -1, copy = -1;
    void hold(const std::string &level_path, const std::string *copy_path = nullptr)
    {
        level = open(level_path.c_str(), O_RDONLY);
        if (level >= 0)
            flock(level, LOCK_SH);
        if (copy_path) {
            copy = open(copy_path->c_str(), O_RDONLY);
            flock(copy, LOCK_EX);
        }
    }
    ~OtherSession()
    {
        if (level >= 0)
            close(level);
        if (copy >= 0)
            close(copy);
    }
};

// Whether a process holds a lock on path, asked as a third party.
bool locked(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY);
    bool is = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0)
        close(fd);
    return is;
}

void forget_messages()
{
    message_tick(sys_now_ms() + 100000, 1);
}

class Opening : public Document {
  protected:
    std::string blocks; // a level file with one block at (3, 2)
    void SetUp() override
    {
        Document::SetUp();
        LEVEL[2][3] = 5;
        blocks = s_bytes();
        LEVEL[2][3] = 0;
        forget_messages();
    }
    void TearDown() override
    {
        close_document();
        Document::TearDown();
    }
};

TEST_F(Opening, SaysWhatBecameOfTheFileAndWhatWaits)
{
    const std::string loaded = "loaded mine.map", earlier_one =
        "unsaved edits of an earlier session: R restores them";
    const struct {
        const char *what;
        int file;        // 0 none, 1 a block, 2 an empty grid's
        bool load;       // a LEVEL named on the command line
        int earlier;     // earlier sessions' copies
        int another;     // 0 none, 1 on the level file, 2 with a copy only
        std::string message;
        bool until_edit;
    } cases[] = {
        {"a LEVEL that is there", 1, true, 0, 0, loaded, false},
        {"a LEVEL that is not", 0, true, 0, 0, "new level mine.map: S creates it", false},
        {"no LEVEL, a file of blocks", 1, false, 0, 0, "mine.map not loaded: L loads it", false},
        {"no LEVEL, a file of an empty grid", 2, false, 0, 0, "", false},
        {"no LEVEL, no file", 0, false, 0, 0, "", false},
        {"an earlier copy", 1, true, 1, 0, loaded + "; " + earlier_one, true},
        {"earlier copies", 1, true, 2, 0,
         loaded + "; unsaved edits of earlier sessions: R restores the newest", true},
        {"another editor", 1, true, 0, 1, loaded + "; mine.map is open in another editor", true},
        {"another editor on a new level, with its copy", 0, true, 0, 2,
         "new level mine.map: S creates it; mine.map is open in another editor", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.file)
            write_file(level, c.file == 1 ? blocks : s_bytes());
        for (int n = 1; n <= c.earlier; n++)
            write_file(n == 1 ? copy : copy + "." + std::to_string(n), blocks);
        OtherSession other;
        if (c.another == 2)
            write_file(copy, blocks);
        if (c.another)
            other.hold(level, c.another == 2 ? &copy : nullptr);
        testing::internal::CaptureStderr();
        if (c.load)
            open_loaded_document();
        else
            open_document_keeping_grid();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(message_text(), c.message);
        EXPECT_EQ(err, c.another ? "quorled: " + level + " is open in another editor\n" : "");
        EXPECT_EQ(LEVEL[2][3], c.load && c.file == 1 ? 5 : 0);
        EXPECT_FALSE(grid_modified()) << "the start is no edit";
        message_tick(sys_now_ms() + 10000, 0);
        EXPECT_EQ(message_text()[0] != 0, c.until_edit) << "after 10 s without an edit";
        message_tick(sys_now_ms(), 1);
        EXPECT_STREQ(message_text(), "") << "after an edit";
    }
}

// A document holds its level file for as long as it is open; closing lets
// it go and leaves the copy, which the next opening finds; so does opening
// another document.
TEST_F(Opening, HoldsTheLevelUntilClosedAndLeavesTheCopy)
{
    write_file(level, blocks);
    open_loaded_document();
    EXPECT_TRUE(locked(level));
    LEVEL[0][0] = 1;
    close_document();
    close_document(); // twice: nothing more
    EXPECT_FALSE(locked(level));
    EXPECT_EQ(read_file(copy), s_bytes());
    EXPECT_FALSE(locked(copy));

    memset(LEVEL, 0, sizeof LEVEL);
    open_loaded_document();
    EXPECT_STREQ(document_title(), "Quorl Editor - mine.map - unsaved edits found: R restores them");
    std::string other = dir + "/other.map";
    write_file(other, blocks);
    snprintf(FILENAME, sizeof FILENAME, "%s", other.c_str());
    open_loaded_document();
    EXPECT_FALSE(locked(level)) << "opening another closed it";
    EXPECT_TRUE(locked(other));
    EXPECT_TRUE(sys_name_taken(copy.c_str())) << "and left its copy";
}

// S puts a new level file in place, held from the start; a copy that is not
// this session's stays (another session's, an earlier one), and the message
// says where the earlier one is. R then takes it.
TEST_F(Opening, SMovesTheLockAndLeavesEveryCopyNotItsOwn)
{
    write_file(level, blocks);
    std::string earlier = copy + ".2", another = "another session's edits";
    write_file(earlier, blocks);
    write_file(copy, another);
    OtherSession other;
    other.hold(level, &copy);
    open_loaded_document();
    LEVEL[9][9] = 4;
    keep_unsaved_edits();
    std::string mine = copy + ".3";
    ASSERT_EQ(read_file(mine), s_bytes());

    struct stat before, after;
    stat(level.c_str(), &before);
    save_document();
    stat(level.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file";
    EXPECT_STREQ(message_text(), "saved mine.map; an earlier session's unsaved edits are still in "
                                 "mine.map.unsaved.2: R restores them");
    close(other.level);
    other.level = -1;
    EXPECT_TRUE(locked(level)) << "the new level file is held";
    keep_unsaved_edits();
    EXPECT_FALSE(sys_name_taken(mine.c_str())) << "its own copy goes";
    EXPECT_EQ(read_file(copy), another);
    EXPECT_EQ(read_file(earlier), blocks);

    EXPECT_TRUE(restore_unsaved_edits());
    EXPECT_STREQ(message_text(), "restored the unsaved edits in mine.map.unsaved.2");
    EXPECT_EQ(LEVEL[9][9], 0);
    EXPECT_EQ(LEVEL[2][3], 5);
    EXPECT_FALSE(restore_unsaved_edits()) << "another session's copy is not for R";
}

// A way out on another thread (a lost X connection, found by Allegro's)
// writes the copy from the grid last published while the frame loop goes on
// editing: the copy is always a whole grid the frame loop published, and
// (under ThreadSanitizer, as scripts/test runs this) nothing the two threads
// share is touched without the keeper's lock.
TEST_F(Opening, AWayOutOnAnotherThreadWritesAPublishedGrid)
{
    open_document_keeping_grid();
    std::set<std::string> published;
    std::atomic<bool> done{false};
    std::thread x_thread([&] {
        while (!done)
            keep_published_edits();
    });
    for (int i = 0; i < 100; i++) {
        LEVEL[i % LEVEL_ROWS][i % LEVEL_COLS] = (signed char)(1 + i % 6);
        publish_grid();
        published.insert(s_bytes());
        tend_recovery_copy();
        std::string now = read_file(copy);
        if (!now.empty()) {
            EXPECT_EQ(published.count(now), 1u) << "a copy no frame published, at " << i;
        }
    }
    done = true;
    x_thread.join();
    keep_unsaved_edits();
    EXPECT_EQ(read_file(copy), s_bytes());
}

} // namespace
