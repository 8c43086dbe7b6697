// Level module: the grid the program starts with and clear_level; the map
// file: what a load leaves in the whole 41 x 67 array when it reads a file
// onto a known grid, what the save after it writes, and the failure paths of
// both.
#include "level.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/file_bytes.h"
#include "support/grid.h"
#include "support/temp_files.h"

using namespace std::string_literals;

namespace {

const signed char GUARD = 0x77; // columns 64..66 and row 40 before a load
const int CURSOR_X = 17, CURSOR_Y = 23;

// ------------------------------------------------------------ start and clear

// Taken by static initialisers, before main and so before any test has
// changed a global: the values the program starts with.
const Grid LEVEL_AT_LOAD = current_grid();
const int XPOS_AT_LOAD = XPOS, YPOS_AT_LOAD = YPOS;

TEST(LevelStart, GridEmptyAndCursorAtTheOrigin)
{
    for (int r = 0; r <= LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_ROW_BYTES; c++)
            ASSERT_EQ(LEVEL_AT_LOAD.c[r][c], 0) << "LEVEL[" << r << "][" << c << "]";
    EXPECT_EQ(XPOS_AT_LOAD, 0);
    EXPECT_EQ(YPOS_AT_LOAD, 0);
}

TEST(LevelStart, ClearLevelEmptiesExactlyTheCells)
{
    for (int r = 0; r <= LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_ROW_BYTES; c++)
            LEVEL[r][c] = (signed char)(0x40 + (r * 3 + c) % 50);
    clear_level();
    for (int r = 0; r <= LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_ROW_BYTES; c++) {
            int want = (r < LEVEL_ROWS && c < LEVEL_COLS) ? 0 : 0x40 + (r * 3 + c) % 50;
            ASSERT_EQ(LEVEL[r][c], want) << "LEVEL[" << r << "][" << c << "]";
        }
}

// Never 0, so both "emptied" and "kept as it was" show in a cell.
int pattern_type(int r, int c)
{
    return (r * 7 + c) % 6 + 1;
}

Grid pattern_grid()
{
    Grid g;
    for (int r = 0; r <= LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_ROW_BYTES; c++)
            g.c[r][c] = (r < LEVEL_ROWS && c < LEVEL_COLS) ? pattern_type(r, c) : GUARD;
    return g;
}

// Block characters of a pattern row from column c0 on.
std::string pattern_from(int r, int c0)
{
    std::string s;
    for (int c = c0; c < LEVEL_COLS; c++)
        s += BLOCKS[pattern_type(r, c)];
    return s;
}

std::vector<std::string> pattern_lines()
{
    std::vector<std::string> v;
    for (int r = 0; r < LEVEL_ROWS; r++)
        v.push_back(pattern_from(r, 0));
    return v;
}

std::string rep(char ch, int n)
{
    return std::string(n, ch);
}

std::string lines_of(int n, const std::string &line, const char *eol = "\r\n")
{
    return join(std::vector<std::string>(n, line), eol);
}

// The pattern grid's save with its first lines replaced.
std::vector<std::string> pattern_lines_with(std::initializer_list<std::string> first)
{
    std::vector<std::string> v = pattern_lines();
    size_t r = 0;
    for (const std::string &line : first)
        v[r++] = line;
    return v;
}

std::string mixed_file(const char *eol)
{
    return join(mixed_lines(), eol);
}

// Writes bytes into row r from column 0.
void put_row(Grid &g, int r, const std::vector<int> &bytes)
{
    for (size_t i = 0; i < bytes.size(); i++)
        g.c[r][i] = (signed char)bytes[i];
}

// A full line of one type: 64 cells, then what lands beyond them, by
// default its line feed and terminator.
void put_full(Grid &g, int r, int type, const std::vector<int> &beyond = {10, 0})
{
    for (int c = 0; c < LEVEL_COLS; c++)
        g.c[r][c] = type;
    for (size_t i = 0; i < beyond.size(); i++)
        g.c[r][LEVEL_COLS + i] = (signed char)beyond[i];
}

std::vector<std::string> dir_entries(const std::string &dir)
{
    std::vector<std::string> v;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        v.push_back(e.path().filename().string());
    return v;
}

int temp_files_in(const std::string &dir)
{
    int n = 0;
    for (const std::string &name : dir_entries(dir))
        if (name.rfind("level003.map.", 0) == 0)
            n++;
    return n;
}

void expect_grid(const Grid &want)
{
    int shown = 0;
    for (int r = 0; r <= LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_ROW_BYTES; c++)
            if (LEVEL[r][c] != want.c[r][c] && shown++ < 12)
                ADD_FAILURE() << "row " << r << " col " << c << ": got " << (int)LEVEL[r][c]
                              << ", want " << (int)want.c[r][c];
    EXPECT_EQ(shown, 0) << "cells differing";
}

// Whatever the grid held, a saved file is 40 lines of at most 64 block
// characters, each ending in CR LF, and nothing else.
void expect_well_formed(const std::string &file)
{
    int lines = 0;
    size_t at = 0;
    while (at < file.size()) {
        size_t cr = file.find("\r\n", at);
        ASSERT_NE(cr, std::string::npos) << "line " << lines << " has no CR LF";
        ASSERT_LE(cr - at, 64u) << "line " << lines;
        for (size_t i = at; i < cr; i++)
            ASSERT_NE(strchr(BLOCKS, file[i]), nullptr)
                << "line " << lines << " byte " << (i - at) << " = " << (int)(unsigned char)file[i];
        lines++;
        at = cr + 2;
    }
    EXPECT_EQ(lines, LEVEL_ROWS);
}

// One line on stderr, starting with prefix and giving a reason after it.
bool one_error_line(const std::string &err, const std::string &prefix)
{
    return err.rfind(prefix, 0) == 0 && err.size() > prefix.size() + 1 &&
           std::count(err.begin(), err.end(), '\n') == 1 && err.back() == '\n';
}

class LevelDir : public testing::Test {
protected:
    std::string dir;
    std::string path;

    void SetUp() override
    {
        dir = make_temp_dir("level");
        ASSERT_FALSE(dir.empty());
        set_file(dir + "/level003.map");
        set_level(pattern_grid());
        XPOS = CURSOR_X;
        YPOS = CURSOR_Y;
    }

    void TearDown() override
    {
        remove_temp_dir(dir);
    }

    void set_file(const std::string &p)
    {
        path = p;
        snprintf(FILENAME, sizeof FILENAME, "%s", p.c_str());
    }
};

// ------------------------------------------------------------ byte fixtures

struct LoadCase {
    const char *name;
    std::string bytes;           // the map file before the load
    void (*expect)(Grid &);      // edits the pattern grid into the expected one
    std::vector<std::string> (*save)(); // lines of the following save, or null
};

void PrintTo(const LoadCase &k, std::ostream *os)
{
    *os << k.name;
}

// The grid and save of a file of mixed_line rows: every line 64 bytes, so
// its line feed and terminator land in columns 64 and 65.
void mixed_grid(Grid &g)
{
    for (int r = 0; r < LEVEL_ROWS; r++) {
        for (int c = 0; c < LEVEL_COLS; c++)
            g.c[r][c] = (r + c) % BLOCK_TYPES;
        g.c[r][64] = 10;
        g.c[r][65] = 0;
    }
}

std::vector<LoadCase> load_cases()
{
    return {
        {"seven_types_crlf", mixed_file("\r\n"),
         mixed_grid, mixed_lines},
        // LF alone loads as CR LF does; the save writes CR LF again.
        {"seven_types_lf_only", mixed_file("\n"),
         mixed_grid, mixed_lines},
        {"empty_file", "", [](Grid &) {}, pattern_lines},
        {"thirty_nine_lines", lines_of(39, rep(' ', 64)),
         [](Grid &g) {
             for (int r = 0; r < 39; r++)
                 put_full(g, r, 0);
         },
         [] {
             std::vector<std::string> v(39, rep(' ', 64));
             v.push_back(pattern_from(39, 0));
             return v;
         }},
        {"more_than_forty_lines", lines_of(40, rep(' ', 64)) + lines_of(3, rep('#', 64)),
         [](Grid &g) {
             for (int r = 0; r < LEVEL_ROWS; r++)
                 put_full(g, r, 0);
         },
         [] { return std::vector<std::string>(40, rep(' ', 64)); }},
        // Its line feed stays in cell 10 and writes nothing; cell 11 is empty.
        {"line_of_10", "@#\xB0\xB1\xB2\xDB @#\xB0\r\n",
         [](Grid &g) { put_row(g, 0, {6, 5, 4, 3, 2, 1, 0, 6, 5, 4, 10, 0}); },
         [] { return pattern_lines_with({"@#\xB0\xB1\xB2\xDB @#\xB0 " + pattern_from(0, 12)}); }},
        {"line_of_63", rep('#', 63) + "\r\n",
         [](Grid &g) {
             for (int c = 0; c < 63; c++)
                 g.c[0][c] = 5;
             g.c[0][63] = 10;
             g.c[0][64] = 0;
         },
         [] { return pattern_lines_with({rep('#', 63)}); }},
        {"line_of_64", rep('#', 64) + "\r\n", [](Grid &g) { put_full(g, 0, 5); },
         [] { return pattern_lines_with({rep('#', 64)}); }},
        // The 65th byte lands in column 64 and is never decoded.
        {"line_of_65", rep('@', 64) + "#\r\n",
         [](Grid &g) { put_full(g, 0, 6, {'#', 10, 0}); },
         [] { return pattern_lines_with({rep('@', 64)}); }},
        // 66 bytes fill the row's 67; a plain fgets would make the line feed
        // the next line, but the rest of a long line is dropped.
        {"line_of_66", rep('@', 64) + "##\n#\n",
         [](Grid &g) {
             put_full(g, 0, 6, {'#', '#', 0});
             put_row(g, 1, {5, 10, 0});
         },
         [] { return pattern_lines_with({rep('@', 64), "# " + pattern_from(1, 3)}); }},
        {"line_of_100", rep('@', 64) + rep('#', 36) + "\r\n@@@\r\n",
         [](Grid &g) {
             put_full(g, 0, 6, {'#', '#', 0});
             put_row(g, 1, {6, 6, 6, 10, 0});
         },
         [] { return pattern_lines_with({rep('@', 64), "@@@ " + pattern_from(1, 5)}); }},
        {"eof_byte_at_line_6", lines_of(5, rep(' ', 64)) + "\x1A" + lines_of(10, rep('#', 64)),
         [](Grid &g) {
             for (int r = 0; r < 5; r++)
                 put_full(g, r, 0);
         },
         [] {
             std::vector<std::string> v = pattern_lines();
             for (int r = 0; r < 5; r++)
                 v[r] = rep(' ', 64);
             return v;
         }},
        {"eof_byte_mid_line", "##\x1A@@\r\n@@\r\n", [](Grid &g) { put_row(g, 0, {5, 5, 0}); },
         nullptr},
        // The byte after a CR is taken unchanged, but 0x1A still ends the data.
        {"cr_before_eof_byte", "##\r\x1A@@\r\n@@\r\n", [](Grid &g) { put_row(g, 0, {5, 5, 0}); },
         nullptr},
        // A lone CR vanishes, mid-line and at the end of the data.
        {"lone_cr", "#\r#\r\n\r@\r",
         [](Grid &g) {
             put_row(g, 0, {5, 5, 10, 0});
             put_row(g, 1, {6, 0});
         },
         nullptr},
        // Of CR CR only the first is dropped; of CR CR CR the first and third.
        {"cr_cr_lf", "#\r\r\n\r\r\r\n",
         [](Grid &g) {
             put_row(g, 0, {5, 13, 10, 0});
             put_row(g, 1, {13, 10, 0});
         },
         [] { return pattern_lines_with({"# " + pattern_from(0, 4), " " + pattern_from(1, 3)}); }},
        // 0x00 is an ordinary byte: it empties its cell and the line goes on.
        {"control_bytes", "\x00\x01\x02\x03\x04\x05\x06#\n@\n"s,
         [](Grid &g) {
             put_row(g, 0, {0, 1, 2, 3, 4, 5, 6, 5, 10, 0});
             put_row(g, 1, {6, 10, 0});
         },
         [] { return pattern_lines_with({" \xDB\xB2\xB1\xB0#@# " + pattern_from(0, 10), "@ " + pattern_from(1, 3)}); }},
        {"kept_bytes", "A\xC4#\n",
         [](Grid &g) { put_row(g, 0, {65, -60, 5, 10, 0}); },
         [] { return pattern_lines_with({"# " + pattern_from(0, 5)}); }},
        {"last_line_without_lf", lines_of(39, rep(' ', 64)) + "@@@",
         [](Grid &g) {
             for (int r = 0; r < 39; r++)
                 put_full(g, r, 0);
             put_row(g, 39, {6, 6, 6, 0});
         },
         [] {
             std::vector<std::string> v(39, rep(' ', 64));
             v.push_back("@@@ " + pattern_from(39, 4));
             return v;
         }},
        // Nothing past the first 64 KiB is read: the second line has only
        // 5 of its bytes there, and ends with them as if the file did.
        {"data_ends_at_64_KiB", rep('#', 65530) + "\n" + rep('@', 10) + "\n" + lines_of(5, rep('#', 64)),
         [](Grid &g) {
             put_full(g, 0, 5, {'#', '#', 0});
             put_row(g, 1, {6, 6, 6, 6, 6, 0});
         },
         [] { return pattern_lines_with({rep('#', 64), "@@@@@ " + pattern_from(1, 6)}); }},
    };
}

class LevelLoad : public LevelDir, public testing::WithParamInterface<LoadCase> {};

TEST_P(LevelLoad, GridAndFollowingSave)
{
    const LoadCase &k = GetParam();
    write_file(path, k.bytes);

    load_level();

    Grid want = pattern_grid();
    k.expect(want);
    expect_grid(want);
    EXPECT_EQ(XPOS, CURSOR_X);
    EXPECT_EQ(YPOS, CURSOR_Y);

    save_level();
    std::string saved = read_file(path);
    expect_well_formed(saved);
    if (k.save) {
        EXPECT_EQ(saved, join(k.save(), "\r\n"));
    }
    EXPECT_EQ(temp_files_in(dir), 0);
    // Saving only reads the grid.
    expect_grid(want);
}

// The recovery copy's bytes, made from rows apart from the grid's globals,
// are the very bytes S writes, for every odd grid a load can leave.
TEST_P(LevelLoad, CopyBytesAreTheSavedBytes)
{
    write_file(path, GetParam().bytes);
    load_level();
    signed char rows[LEVEL_ROWS + 1][LEVEL_ROW_BYTES];
    memcpy(rows, LEVEL, sizeof rows);
    save_level();
    char bytes[LEVEL_FILE_BYTES];
    EXPECT_EQ(std::string(bytes, (size_t)grid_file_bytes(rows, bytes)), read_file(path));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LevelLoad, testing::ValuesIn(load_cases()),
                         [](const testing::TestParamInfo<LoadCase> &i) { return std::string(i.param.name); });

// ------------------------------------------------------------ whole grid

TEST_F(LevelDir, EmptiedGridSavesAs2640Bytes)
{
    clear_level();
    Grid want = pattern_grid();
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            want.c[r][c] = 0;
    expect_grid(want);

    save_level();
    std::string saved = read_file(path);
    EXPECT_EQ(saved.size(), 2640u);
    EXPECT_EQ(saved, lines_of(40, rep(' ', 64)));
}

// ------------------------------------------------------------ failures

void make_fifo(const std::string &path)
{
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << strerror(errno);
}

void make_link(const std::string &target, const std::string &path)
{
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << strerror(errno);
}

// What a load that cannot read left behind: the grid and cursor untouched,
// and one line naming the file unless it is missing. "" when so.
std::string load_left_all_as_it_was(const std::string &path, const std::string &err, bool message)
{
    std::string problems;
    if (memcmp(LEVEL, pattern_grid().c, sizeof LEVEL) != 0)
        problems += "grid changed; ";
    if (XPOS != CURSOR_X || YPOS != CURSOR_Y)
        problems += "cursor moved; ";
    if (message ? !one_error_line(err, "quorled: cannot read " + path + ": ") : !err.empty())
        problems += "stderr \"" + err + "\"";
    return problems;
}

struct LoadFault {
    const char *name;
    void (*setup)(const std::string &path);
    bool other_user; // loaded as OTHER_ID
    bool message;    // one stderr line
};

void PrintTo(const LoadFault &k, std::ostream *os)
{
    *os << k.name;
}

const LoadFault LOAD_FAULTS[] = {
    {"missing", [](const std::string &) {}, false, false},
    {"folder", [](const std::string &p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, false, true},
    // A plain open would wait for a writer for ever.
    {"fifo", make_fifo, false, true},
    // Endless data, as from a link to a device.
    {"link_to_dev_zero", [](const std::string &p) { make_link("/dev/zero", p); }, false, true},
    {"unreadable", [](const std::string &p) {
         write_file(p, lines_of(40, rep('#', 64)));
         ASSERT_EQ(chmod(p.c_str(), 0200), 0);
         give_to_other(p);
     }, true, true},
};

class LevelLoadFault : public LevelDir, public testing::WithParamInterface<LoadFault> {};

TEST_P(LevelLoadFault, GridKeptAndSaidSo)
{
    const LoadFault &k = GetParam();
    k.setup(path);
    chmod(dir.c_str(), 0755);
    std::string r = in_child(k.other_user, [&] {
        testing::internal::CaptureStderr();
        load_level();
        std::string err = testing::internal::GetCapturedStderr();
        std::string problems = load_left_all_as_it_was(path, err, k.message);
        if (LOAD_ERROR == 0)
            problems += "LOAD_ERROR not set";
        return problems;
    });
    EXPECT_EQ(r, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelLoadFault, testing::ValuesIn(LOAD_FAULTS),
                         [](const testing::TestParamInfo<LoadFault> &i) { return std::string(i.param.name); });

// A 20 GB sparse file of zeros, one line without end: the load takes its
// first 64 KiB, no more, so the frame that loads it is not held up.
TEST_F(LevelDir, HugeFileReadOnlyAsFarAsTheLimit)
{
    write_file(path, "");
    ASSERT_EQ(truncate(path.c_str(), 20LL << 30), 0) << strerror(errno);
    long bytes_taken = 0;
    struct map_observer count = {[](const struct map_event *e, void *taken) {
                                     *(long *)taken += e->step == READ_BYTE;
                                 },
                                 &bytes_taken};
    read_map(path.c_str(), &count); // the reader load_level calls, watched
    load_level();
    EXPECT_EQ(bytes_taken, 65536);
    Grid want = pattern_grid();
    put_full(want, 0, 0, {0, 0, 0});
    expect_grid(want);
    EXPECT_EQ(LOAD_ERROR, 0);
}

// Every save that cannot be made as the plain open would make it leaves what
// was at the path as it was, no temp file, and one line naming the file.
struct SaveFault {
    const char *name;
    const char *level;                    // the level file, within the folder
    void (*setup)(const std::string &dir); // the level file is dir/level003.map
    bool other_user;                      // saved as OTHER_ID
    long size_limit;                      // RLIMIT_FSIZE for the save, or 0
    void (*check)(const std::string &dir);
};

void PrintTo(const SaveFault &k, std::ostream *os)
{
    *os << k.name;
}

const std::string OLD_LEVEL = lines_of(40, rep('@', 64));

void old_level(const std::string &dir)
{
    write_file(dir + "/level003.map", OLD_LEVEL);
}

void expect_old_level(const std::string &dir)
{
    EXPECT_EQ(read_file(dir + "/level003.map"), OLD_LEVEL);
}

bool is_kind(const std::string &path, mode_t kind)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

const SaveFault SAVE_FAULTS[] = {
    {"missing_folder", "missing/level003.map", [](const std::string &) {}, false, 0,
     [](const std::string &dir) { EXPECT_TRUE(dir_entries(dir).empty()); }},
    {"folder", "level003.map",
     [](const std::string &dir) {
         ASSERT_EQ(mkdir((dir + "/level003.map").c_str(), 0755), 0);
         write_file(dir + "/level003.map/inside", "keep");
     },
     false, 0,
     [](const std::string &dir) {
         EXPECT_TRUE(is_kind(dir + "/level003.map", S_IFDIR));
         EXPECT_EQ(read_file(dir + "/level003.map/inside"), "keep");
     }},
    {"fifo", "level003.map", [](const std::string &dir) { make_fifo(dir + "/level003.map"); }, false, 0,
     [](const std::string &dir) { EXPECT_TRUE(is_kind(dir + "/level003.map", S_IFIFO)); }},
    {"link_to_device", "level003.map",
     [](const std::string &dir) { make_link("/dev/null", dir + "/level003.map"); }, false, 0,
     [](const std::string &dir) { EXPECT_TRUE(is_kind(dir + "/level003.map", S_IFLNK)); }},
    // As root every permission check passes; as another user the plain
    // open fails, though the folder would take a temp file.
    {"read_only_file", "level003.map",
     [](const std::string &dir) {
         old_level(dir);
         ASSERT_EQ(chmod((dir + "/level003.map").c_str(), 0444), 0);
         give_to_other(dir + "/level003.map");
         give_to_other(dir);
     },
     true, 0, expect_old_level},
    // The write of the new content fails half-way; SIGXFSZ is at its default.
    {"size_limit", "level003.map", old_level, false, 1000, expect_old_level},
    {"size_limit_through_link", "level003.map",
     [](const std::string &dir) {
         write_file(dir + "/real.map", OLD_LEVEL);
         make_link("real.map", dir + "/level003.map");
     },
     false, 1000,
     [](const std::string &dir) {
         EXPECT_TRUE(is_kind(dir + "/level003.map", S_IFLNK));
         EXPECT_EQ(read_file(dir + "/real.map"), OLD_LEVEL);
     }},
};

class LevelSaveFault : public LevelDir, public testing::WithParamInterface<SaveFault> {};

TEST_P(LevelSaveFault, OldKeptAndSaidSo)
{
    const SaveFault &k = GetParam();
    set_file(dir + "/" + k.level);
    k.setup(dir);
    chmod(dir.c_str(), 0755);
    std::string r = in_child(
        k.other_user,
        [&] {
            testing::internal::CaptureStderr();
            save_level();
            std::string err = testing::internal::GetCapturedStderr();
            std::string problems;
            if (!one_error_line(err, "quorled: cannot save " + path + ": "))
                problems += "stderr \"" + err + "\"; ";
            if (SAVE_ERROR == 0)
                problems += "SAVE_ERROR not set; ";
            if (memcmp(LEVEL, pattern_grid().c, sizeof LEVEL) != 0)
                problems += "grid changed";
            return problems;
        },
        k.size_limit);
    EXPECT_EQ(r, "");
    k.check(dir);
    EXPECT_EQ(temp_files_in(dir), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelSaveFault, testing::ValuesIn(SAVE_FAULTS),
                         [](const testing::TestParamInfo<SaveFault> &i) { return std::string(i.param.name); });

// The file on disk keeps its mode; a link keeps pointing at it.
TEST_F(LevelDir, SaveReplacesExistingFileKeepingItsMode)
{
    write_file(path, "old level\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    testing::internal::CaptureStderr();
    save_level();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read_file(path), join(pattern_lines(), "\r\n"));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"level003.map"});
}

TEST_F(LevelDir, SaveThroughLinkReplacesItsTarget)
{
    ASSERT_EQ(mkdir((dir + "/levels").c_str(), 0755), 0);
    write_file(dir + "/levels/mine.map", "old level\r\n");
    make_link("levels/mine.map", path);
    testing::internal::CaptureStderr();
    save_level();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(is_kind(path, S_IFLNK));
    EXPECT_EQ(read_file(dir + "/levels/mine.map"), join(pattern_lines(), "\r\n"));
    EXPECT_EQ(dir_entries(dir + "/levels"), std::vector<std::string>{"mine.map"});
}

} // namespace
