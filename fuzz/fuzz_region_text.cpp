// libFuzzer target for the clipboard's text reader: any program's text
// comes through it. A refused text must say why and leave the region as it
// was; an accepted one must be a region within the grid's size, come back
// unchanged through the writer and the reader, and paste onto the grid
// without a byte outside the cells changing or a value S cannot write.
#include "level.h"
#include "region.h"
#include "region_text.h"

#include <stdint.h>
#include <string.h>

#include "fuzz_target.h"

typedef signed char Grid[LEVEL_ROWS + 1][LEVEL_ROW_BYTES];

static void check_refusal(const struct region *r, const struct region *before,
                          const struct region_reading *how)
{
    if (memcmp(r, before, sizeof *r) != 0)
        fail("a refused text changed the region");
    if (strncmp(how->why, "not a level region: ", 20) != 0 || how->line < 1 || how->column < 1)
        fail("a refusal without its reason or place");
}

static void check_round_trip(const struct region *r)
{
    if (r->width < 1 || r->width > LEVEL_COLS || r->height < 1 || r->height > LEVEL_ROWS)
        fail("a region outside the grid's size");
    static char text[REGION_TEXT_SIZE];
    int n = region_text(r, text);
    struct region back;
    struct region_reading how;
    if (!read_region_text(text, n, &back, &how) || how.cut)
        fail("the region's own text was refused or cut");
    if (back.width != r->width || back.height != r->height)
        fail("the region's text read back at another size");
    for (int i = 0; i < r->height; i++)
        if (memcmp(back.cells[i], r->cells[i], r->width) != 0)
            fail("the region's text read back as other cells");
}

// Pasted where the input's first byte says, onto a patterned grid.
static void check_paste(const struct region *r, uint8_t where)
{
    Grid before;
    for (int i = 0; i <= LEVEL_ROWS; i++)
        for (int j = 0; j < LEVEL_ROW_BYTES; j++)
            LEVEL[i][j] = before[i][j] = (signed char)(i * 31 + j * 7 + 0x40);
    paste_region(r, where % LEVEL_COLS, where / 7 % LEVEL_ROWS);
    for (int i = 0; i <= LEVEL_ROWS; i++)
        for (int j = 0; j < LEVEL_ROW_BYTES; j++) {
            int cell = i < LEVEL_ROWS && j < LEVEL_COLS;
            if (!cell && LEVEL[i][j] != before[i][j])
                fail("a byte outside the cells changed");
            if (cell && LEVEL[i][j] != before[i][j] && (LEVEL[i][j] < 0 || LEVEL[i][j] > 6))
                fail("a paste planted a value no block type has");
        }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct region r, before;
    memset(&r, 0x5A, sizeof r);
    before = r;
    struct region_reading how;
    if (!read_region_text((const char *)data, (long)size, &r, &how)) {
        check_refusal(&r, &before, &how);
        return 0;
    }
    check_round_trip(&r);
    check_paste(&r, size ? data[0] : 0);
    return 0;
}
