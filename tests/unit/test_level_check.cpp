// quorlmap check: the findings for a table of damaged map files, where each
// lies, that watching the reader changes nothing it reads, and that the fix
// (stray cells emptied, then the editor's save) always leaves a file with no
// finding.
#include "level_check.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "level.h"
#include "support/file_bytes.h"
#include "support/grid.h"
#include "support/temp_files.h"

namespace {

// The canonical file of mixed_lines with line r replaced.
std::string with_line(int r, const std::string &line)
{
    std::vector<std::string> v = mixed_lines();
    v[r] = line;
    return join(v);
}

// Indexed by f.kind, so the order here must follow the values of the FINDING_ constants; a kind
// added in the middle there would shift every later word here.
const char *const KIND[] = {"not-block", "short", "long",   "bare-lf", "lone-cr",
                            "no-end",    "missing", "dos-eof", "unread-lines", "unread-rest"};

// "LINE:COLUMN kind [count] [byte@row,cell]" for each finding.
std::vector<std::string> findings_of(const std::string &bytes, int *err = nullptr)
{
    std::string dir = make_temp_dir("check");
    std::string path = dir + "/level.map";
    write_file(path, bytes);
    // An empty list is a null pointer and two zeros; the check fills it and free_findings releases
    // it.
    struct finding_list list = {NULL, 0, 0};
    int e = check_level_file(path.c_str(), &list);
    if (err)
        *err = e;
    std::vector<std::string> out;
    for (int i = 0; i < list.count; i++) {
        const finding &f = list.item[i];
        char s[96];
        int n = snprintf(s, sizeof s, "%ld:%ld %s", f.line, f.column, KIND[f.kind]);
        // Only a stray byte and missing rows carry a grid position. For the other kinds a count of
        // 0 is left out, so an empty line gives "5:1 short" where one of 10 bytes gives "5:11
        // short 10".
        if (f.kind == FINDING_NOT_BLOCK)
            snprintf(s + n, sizeof s - n, " 0x%02X@%d,%d", f.byte, f.row, f.cell);
        else if (f.kind == FINDING_MISSING_ROWS)
            snprintf(s + n, sizeof s - n, " %ld from row %d", f.count, f.row);
        else if (f.count)
            snprintf(s + n, sizeof s - n, " %ld", f.count);
        out.push_back(s);
    }
    // The findings can go here because out holds finished strings, not references into the list.
    free_findings(&list);
    remove_temp_dir(dir);
    return out;
}

using List = std::vector<std::string>;

struct Case {
    const char *name;
    std::string bytes;
    List want;
};

// Three tests run over this table, so a row added here is also checked for an undisturbed read and
// for a final fix.
std::vector<Case> cases()
{
    std::string g2 = mixed_line(2), g5 = mixed_line(5);
    // A canonical file is 40 lines of 64 cells and a CR LF, 40 * 66 = 2640 bytes. Line and column
    // count from 1, row and cell from 0: the 0x03 after 1 + 9 bytes is column 11, cell 10. A lone
    // CR takes a column but no cell, so in the CR CR LF case the second CR is at column 65 yet in
    // cell 63. The last case has 70000 bytes, of which 65536 are read and 4464 are left.
    return {
        {"canonical", join(mixed_lines()), {}},
        {"stray bytes", with_line(2, "A" + g2.substr(1, 9) + '\x03' + g2.substr(11, 52) + '\xC4'),
         {"3:1 not-block 0x41@2,0", "3:11 not-block 0x03@2,10", "3:64 not-block 0xC4@2,63"}},
        {"a zero byte is a byte", with_line(2, g2.substr(0, 5) + '\0' + g2.substr(6)),
         {"3:6 not-block 0x00@2,5"}},
        {"short line", with_line(4, g5.substr(0, 10)), {"5:11 short 10"}},
        {"empty line", with_line(4, ""), {"5:1 short"}},
        {"63 bytes", with_line(4, g5.substr(0, 63)), {"5:64 short 63"}},
        {"65 bytes", with_line(4, g5 + "#"), {"5:65 long 65"}},
        {"a line far too long", with_line(4, g5 + std::string(500, '#')), {"5:65 long 564"}},
        {"LF alone, every line", join(mixed_lines(), "\n"), [] {
             // Without its CR each line's LF follows the 64 cells directly, at column 65.
             List v;
             for (int r = 1; r <= LEVEL_ROWS; r++)
                 v.push_back(std::to_string(r) + ":65 bare-lf");
             return v;
         }()},
        {"lone CR inside a line", with_line(0, mixed_line(0).substr(0, 20) + "\r" + mixed_line(0).substr(20)),
         {"1:21 lone-cr"}},
        {"CR CR LF: the second CR is a byte", with_line(0, mixed_line(0).substr(0, 63) + "\r"),
         {"1:64 lone-cr", "1:65 not-block 0x0D@0,63", "1:66 bare-lf"}},
        {"no line end at the end", join(mixed_lines()).substr(0, 2640 - 2),
         {"40:65 no-end"}},
        {"39 lines", join(mixed_lines()).substr(0, 39 * 66), {"40:1 missing 1 from row 39"}},
        {"empty file", "", {"1:1 missing 40 from row 0"}},
        {"0x1A at line 6", join(mixed_lines()).substr(0, 5 * 66) + "\x1A" + "rest",
         {"6:1 dos-eof 4", "6:1 missing 35 from row 5"}},
        {"0x1A after the 40th line", join(mixed_lines()) + "\x1A", {"41:1 unread-lines 1"}},
        {"data after the 40th line", join(mixed_lines()) + "more\r\n",
         {"41:1 unread-lines 6"}},
        {"past the reader's 64 KiB", std::string(70000, '#'),
         {"1:65 long 65536", "1:65537 no-end", "1:65537 missing 39 from row 1",
          "1:65537 unread-rest 4464"}},
    };
}

TEST(LevelCheck, FindsEachDifferenceWhereItLies)
{
    for (const Case &k : cases()) {
        int err = -1;
        EXPECT_EQ(findings_of(k.bytes, &err), k.want) << k.name;
        // Damage is reported through the list alone; the return value stays 0 however many
        // findings there are.
        EXPECT_EQ(err, 0) << k.name;
    }
}

TEST(LevelCheck, AnUnreadableFileIsNoFinding)
{
    struct finding_list list = {NULL, 0, 0};
    EXPECT_EQ(check_level_file("/nonexistent/level.map", &list), ENOENT);
    EXPECT_EQ(list.count, 0);
    free_findings(&list);
}

// Cut to fit, the path would name another file, whose findings would be
// reported as this one's.
TEST(LevelCheck, APathTooLongToHoldIsRefusedNotCut)
{
    std::string dir = make_temp_dir("check");
    // The last part alone has as many characters as FILENAME has bytes, leaving no room for the
    // terminator, whatever the length of the temp folder's name.
    std::string path = dir + "/" + std::string(sizeof FILENAME, 'a');
    struct finding_list list = {NULL, 0, 0};
    EXPECT_EQ(check_level_file(path.c_str(), &list), ENAMETOOLONG);
    EXPECT_EQ(list.count, 0);
    free_findings(&list);
    remove_temp_dir(dir);
}

// The observer only watches: the grid is the one a plain L reads.
TEST(LevelCheck, WatchingTheReaderChangesNothingItReads)
{
    std::string dir = make_temp_dir("check");
    std::string path = dir + "/level.map";
    for (const Case &k : cases()) {
        write_file(path, k.bytes);
        // load_level takes no path and reads the file FILENAME names, so this must come before it.
        snprintf(FILENAME, sizeof FILENAME, "%s", path.c_str());
        // Gives every case the same starting grid, so that cells of the case before cannot pass
        // for cells of this one.
        clear_level();
        load_level();
        Grid plain = current_grid();
        struct finding_list list = {NULL, 0, 0};
        check_level_file(path.c_str(), &list);
        free_findings(&list);
        EXPECT_EQ(memcmp(plain.c, LEVEL, sizeof plain.c), 0) << k.name;
    }
    remove_temp_dir(dir);
}

// S alone would write a shorter line for a stray cell, which a second check
// finds short; emptying stray cells first makes the fix final.
TEST(LevelCheck, TheFixLeavesAFileWithNoFinding)
{
    std::string dir = make_temp_dir("check");
    std::string path = dir + "/level.map";
    snprintf(FILENAME, sizeof FILENAME, "%s", path.c_str()); // where S saves
    for (const Case &k : cases()) {
        write_file(path, k.bytes);
        struct finding_list list = {NULL, 0, 0};
        ASSERT_EQ(check_level_file(path.c_str(), &list), 0);
        // Taken after the check and before the stray cells are emptied, since it is what the saved
        // grid is compared with below.
        Grid before = current_grid();
        empty_stray_cells();
        save_level();
        // The list still holds the first check's findings, so a count of 0 also shows that a check
        // starts its list afresh.
        ASSERT_EQ(check_level_file(path.c_str(), &list), 0);
        EXPECT_EQ(list.count, 0) << k.name;
        for (int r = 0; r < LEVEL_ROWS; r++)
            for (int c = 0; c < LEVEL_COLS; c++) {
                // Emptying must touch stray cells only. A 0x03 byte reads as block type 3 and
                // stays 3, while 0xC4 reads as -60, below the range, and must become 0.
                int was = before.c[r][c];
                ASSERT_EQ(LEVEL[r][c], was >= 0 && was < BLOCK_TYPES ? was : 0)
                    << k.name << " " << r << "," << c;
            }
        free_findings(&list);
    }
    remove_temp_dir(dir);
}

TEST(LevelCheck, SaysWhatTheEditorDoesWithAStrayByte)
{
    // One byte for each outcome: zero, a value that is itself a block type, and one that turns
    // negative in a signed cell (0xC4 is 196, and 196 - 256 = -60).
    struct {
        int byte;
        const char *says;
    } cases[] = {
        {0x00, "byte 0x00 in row 1, column 2 is no block character: reads as empty, saved as a space"},
        {0x03, "byte 0x03 in row 1, column 2 is no block character: reads as block type 3, saved as 0xB1"},
        {0xC4, "byte 0xC4 in row 1, column 2 is no block character: drawn as empty, shown as -60 "
               "in the HUD, dropped by a save"},
    };
    for (const auto &k : cases) {
        finding f = {FINDING_NOT_BLOCK, 2, 3, k.byte, 1, 2, 0};
        char s[200];
        describe_finding(&f, s, sizeof s);
        EXPECT_STREQ(s, k.says);
    }
}

} // namespace
