// libFuzzer target for the level map file. Each input is a map file: the
// load must agree with a separate model of the DOS text rules over the whole
// 41 x 67 array, the save must be well formed and encode exactly that grid,
// and reading the save back must give its lines again. ASan catches any
// write past the array. Then check's findings for the same input: each
// stray byte where it says, none exactly for a canonical file, none after
// the fix, and the grid L reads from the fixed file.
#include "level.h"
#include "level_check.h"

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "fuzz_target.h"

static const unsigned char BLOCKS[BLOCK_TYPES] = {0x20, 0xDB, 0xB2, 0xB1, 0xB0, 0x23, 0x40};
static const signed char GUARD = 0x77;

typedef signed char Grid[LEVEL_ROWS + 1][LEVEL_ROW_BYTES];

static void fill_pattern(Grid g)
{
    for (int r = 0; r <= LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_ROW_BYTES; c++)
            g[r][c] = (r < LEVEL_ROWS && c < LEVEL_COLS) ? (r * 7 + c) % 6 + 1 : GUARD;
}

// The rules applied in another order than the code does: first cut the data
// at 0x1A, then drop each CR and keep the byte after it, then split lines.
static void model_load(const uint8_t *data, size_t size, Grid g)
{
    const uint8_t *end = (const uint8_t *)memchr(data, 0x1A, size);
    size_t n = end ? (size_t)(end - data) : size;
    std::string text;
    for (size_t i = 0; i < n; i++) {
        if (data[i] == 0x0D) {
            if (++i == n)
                break;
        }
        text += (char)data[i];
    }
    size_t at = 0;
    for (int r = 0; r < LEVEL_ROWS && at < text.size(); r++) {
        size_t lf = text.find('\n', at);
        size_t line_end = lf == std::string::npos ? text.size() : lf + 1;
        size_t keep = line_end - at;
        if (keep > LEVEL_ROW_BYTES - 1)
            keep = LEVEL_ROW_BYTES - 1; // the rest of a long line is dropped
        memcpy(g[r], text.data() + at, keep);
        g[r][keep] = 0;
        at = line_end;
    }
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            for (int t = 0; t < BLOCK_TYPES; t++)
                if ((unsigned char)g[r][c] == BLOCKS[t])
                    g[r][c] = (signed char)t;
}

static std::string model_save(Grid g)
{
    std::string s;
    for (int r = 0; r < LEVEL_ROWS; r++) {
        for (int c = 0; c < LEVEL_COLS; c++)
            if (g[r][c] >= 0 && g[r][c] < BLOCK_TYPES)
                s += (char)BLOCKS[(int)g[r][c]];
        s += "\r\n";
    }
    return s;
}

static std::string read_file(void)
{
    std::string s;
    FILE *f = fopen(FILENAME, "rb");
    if (!f)
        fail("saved file missing");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

static void check_no_temp_files(void)
{
    DIR *d = opendir(temp_dir.c_str());
    if (!d)
        fail("temp folder gone");
    struct dirent *e;
    while ((e = readdir(d)) != NULL)
        if (strncmp(e->d_name, "level003.map.", 13) == 0)
            fail("temp file left behind");
    closedir(d);
}

// Lines of a saved file, after checking it is 40 lines of at most 64 block
// characters, each ending in CR LF.
static void split_saved(const std::string &s, std::string lines[LEVEL_ROWS])
{
    size_t at = 0;
    for (int r = 0; r < LEVEL_ROWS; r++) {
        size_t cr = s.find("\r\n", at);
        if (cr == std::string::npos || cr - at > LEVEL_COLS)
            fail("saved line missing or too long");
        lines[r] = s.substr(at, cr - at);
        if (lines[r].find_first_not_of(std::string((const char *)BLOCKS, BLOCK_TYPES)) != std::string::npos)
            fail("saved line holds a byte that is no block character");
        at = cr + 2;
    }
    if (at != s.size())
        fail("bytes after the 40th saved line");
}

// Offset of (line, column) in the input, or -1 when there is no such byte.
static long offset_of(const uint8_t *data, size_t size, long line, long column)
{
    size_t at = 0;
    for (long l = 1; l < line; l++) {
        const void *lf = memchr(data + at, '\n', size - at);
        if (!lf)
            return -1;
        at = (size_t)((const uint8_t *)lf - data) + 1;
    }
    at += (size_t)column - 1;
    return at < size ? (long)at : -1;
}

static void check_findings(const uint8_t *data, size_t size)
{
    static Grid want;
    memset(want, 0, sizeof want);
    model_load(data, size, want);
    char path[sizeof FILENAME];
    snprintf(path, sizeof path, "%s", FILENAME);
    struct finding_list list = {NULL, 0, 0};
    if (check_level_file(path, &list) != 0)
        fail("check could not read the input");
    for (int r = 0; r < LEVEL_ROWS; r++)
        if (memcmp(LEVEL[r], want[r], LEVEL_COLS) != 0)
            fail("check read another grid than L onto an empty one");
    for (int i = 0; i < list.count; i++) {
        const finding &f = list.item[i];
        if (f.line < 1 || f.column < 1 || (i > 0 && f.line < list.item[i - 1].line))
            fail("finding out of place or order");
        if (f.kind != FINDING_NOT_BLOCK)
            continue;
        long at = offset_of(data, size, f.line, f.column);
        if (at < 0 || data[at] != f.byte || memchr(BLOCKS, f.byte, BLOCK_TYPES))
            fail("stray byte finding does not point at a stray byte");
    }
    bool canonical = size == 2640 && model_save(want) == std::string((const char *)data, size);
    if ((list.count == 0) != canonical)
        fail(canonical ? "finding in a canonical file" : "no finding in a file S would not write");
    // What save_level writes for the fixed grid (model_save, as the first
    // half of the target shows), without its fsync, which would halve the pace.
    empty_stray_cells();
    static Grid fixed_grid;
    memcpy(fixed_grid, LEVEL, sizeof fixed_grid);
    std::string fixed = model_save(LEVEL);
    write_file(FILENAME, fixed.data(), fixed.size());
    if (check_level_file(path, &list) != 0 || list.count != 0)
        fail("the fixed file still has findings");
    // A fixed file is canonical, which check recognises from its bytes
    // without the reader: it must still leave the grid the reader would.
    memset(want, 0, sizeof want);
    model_load((const uint8_t *)fixed.data(), fixed.size(), want);
    for (int r = 0; r < LEVEL_ROWS; r++)
        if (memcmp(LEVEL[r], want[r], LEVEL_COLS + 2) != 0 ||
            memcmp(LEVEL[r], fixed_grid[r], LEVEL_COLS) != 0)
            fail("check read the fixed file into another grid than L does");
    free_findings(&list);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_temp_dir("fuzz-level");
    snprintf(FILENAME, sizeof FILENAME, "%s/level003.map", temp_dir.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Grid want;
    write_file(FILENAME, data, size);
    fill_pattern(LEVEL);
    fill_pattern(want);
    load_level();
    model_load(data, size, want);
    for (int c = 0; c < LEVEL_ROW_BYTES; c++)
        if (LEVEL[LEVEL_ROWS][c] != GUARD)
            fail("row 40 written");
    if (memcmp(LEVEL, want, sizeof want) != 0)
        fail("loaded grid differs from the model");

    save_level();
    check_no_temp_files();
    std::string first = read_file();
    std::string lines[LEVEL_ROWS];
    split_saved(first, lines);
    if (first != model_save(want))
        fail("save does not encode the grid");

    // Onto cells that save as nothing, a saved line comes back as itself,
    // plus one space for the terminator if it lands in a cell.
    for (int r = 0; r <= LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_ROW_BYTES; c++)
            LEVEL[r][c] = 'A';
    load_level();
    save_level();
    std::string again[LEVEL_ROWS];
    split_saved(read_file(), again);
    for (int r = 0; r < LEVEL_ROWS; r++) {
        std::string expect = lines[r] + (lines[r].size() <= LEVEL_COLS - 2 ? " " : "");
        if (again[r] != expect)
            fail("saved file does not read back as itself");
    }

    write_file(FILENAME, data, size);
    check_findings(data, size);
    return 0;
}
