// The block types' characters in UTF-8.
#include "block_text.h"

#include <string.h>

#include "level.h"

// Turns cell values into UTF-8 characters and back through one table indexed by type, so the two
// directions agree.
static const char *const TEXT_CHAR[BLOCK_TYPES] = {
    " ", "\xE2\x96\x88", "\xE2\x96\x93", "\xE2\x96\x92", "\xE2\x96\x91", "#", "@"};

const char *block_text(signed char cell)
{
    // The cell is signed, so both bounds guard the index.
    return cell >= 0 && cell < BLOCK_TYPES ? TEXT_CHAR[(int)cell] : TEXT_NO_BLOCK;
}

int block_of_text(const char *p, int n)
{
    if (n == 1 && *p >= '0' && *p < '0' + BLOCK_TYPES)
        return *p - '0';
    // Lengths are compared first, so memcmp never reads past either string.
    for (int type = 0; type < BLOCK_TYPES; type++)
        if ((int)strlen(TEXT_CHAR[type]) == n && memcmp(TEXT_CHAR[type], p, n) == 0)
            return type;
    if (n == 2 && memcmp(p, TEXT_NO_BLOCK, 2) == 0)
        return TEXT_NO_BLOCK_VALUE;
    return -1;
}
