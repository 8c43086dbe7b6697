// The document: when the recovery copy is due, and a session's life with it
// in a temp folder: the copy appears with the bytes S would write, goes once
// the grid equals the file again, and an earlier session's copy is left
// alone until R restores it.
#include "document.h"

#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>

#include "level.h"
#include "support/file_bytes.h"
#include "support/temp_files.h"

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
    open_document();
    EXPECT_STREQ(document_title(), "Quorl Editor - mine.map");
    LEVEL[3][4] = 2;
    EXPECT_TRUE(grid_modified());
    EXPECT_STREQ(document_title(), "Quorl Editor - mine.map *");
    update_document();
    keep_unsaved_edits();
    ASSERT_TRUE(copy_there());
    EXPECT_EQ(read_file(copy), s_bytes());

    LEVEL[3][4] = 0; // undone back to the file's grid
    update_document();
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
    open_document();
    EXPECT_STREQ(document_title(),
                 "Quorl Editor - mine.map - unsaved edits found: R restores them");
    update_document();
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

} // namespace
