// The table of keys. A row's two texts are plain words (no markup): they are
// drawn in the editor's own font as they stand. A row fits the help's 80
// columns (keys at most 25 characters, an action 48); a test holds it to that.
#include "key_table.h"

#include <string.h>

// Holds the key and mouse actions as rows and prints them as aligned text. A row shows under the
// section its first field names, wherever it stands in the table, while rows of one section keep
// their order here. put_key_help first has keys_width measure the keys' column, then goes through
// the whole table once for each section. Nothing here changes at run time.
const struct key_row KEY_TABLE[] = {
    {KEYS_KEYBOARD, "Enter", "leave the title screen"},
    {KEYS_KEYBOARD, "Arrows, keypad 4 6 8 2", "move the cursor one cell"},
    {KEYS_KEYBOARD, "Home, End", "move the cursor to column 0, column 63"},
    {KEYS_KEYBOARD, "Page Up, Page Down", "move the cursor to row 0, row 39"},
    {KEYS_KEYBOARD, "Shift with any move", "select from where the first Shift move began"},
    {KEYS_KEYBOARD, "1 to 6", "place that block; it becomes the brush"},
    {KEYS_KEYBOARD, "Backspace", "empty the cell under the cursor"},
    {KEYS_KEYBOARD, "P", "make the block under the cursor the brush"},
    {KEYS_KEYBOARD, "F", "fill from the cursor with the brush"},
    {KEYS_KEYBOARD, "F with a selection", "fill the selection with the brush"},
    {KEYS_KEYBOARD, "C", "copy the selection or the cell to the clipboard"},
    {KEYS_KEYBOARD, "X", "copy the selection, then empty it"},
    {KEYS_KEYBOARD, "V", "paste the clipboard, its corner at the cursor"},
    {KEYS_KEYBOARD, "Delete", "empty the selection or the cell"},
    {KEYS_KEYBOARD, "O", "outline the selection with the brush"},
    {KEYS_KEYBOARD, "L", "load the level file into the grid"},
    {KEYS_KEYBOARD, "S", "save the grid to the level file"},
    {KEYS_KEYBOARD, "[, ]", "open the level numbered one lower, one higher"},
    {KEYS_KEYBOARD, "Z", "undo the last change of the grid"},
    {KEYS_KEYBOARD, "Y, Shift+Z", "redo what Z undid"},
    {KEYS_KEYBOARD, "R", "restore an earlier session's unsaved edits"},
    {KEYS_KEYBOARD, "U", "while held, save each frame as screen002.bmp"},
    {KEYS_KEYBOARD, "F1", "show or hide this list of keys"},
    {KEYS_KEYBOARD, "F11", "switch between a window and full screen"},
    {KEYS_KEYBOARD, "Esc", "leave the editor (the level is not saved)"},
    {KEYS_MOUSE, "Left button", "put the brush there; drag to paint"},
    {KEYS_MOUSE, "Shift+left drag", "select the cells from the press to the release"},
    {KEYS_MOUSE, "Right button", "empty the cell there; drag to empty"},
    {KEYS_MOUSE, "Middle button", "make the block there the brush"},
    {KEYS_MOUSE, "Left click on the palette", "make that block the brush"},
    {KEYS_MOUSE, "The window's close button", "leave, as Esc does"},
};
// Counted from the initialiser, so an added row needs no other change; the header's extern gives
// this const external linkage, which C++ would otherwise deny it.
const int KEY_TABLE_ROWS = sizeof KEY_TABLE / sizeof KEY_TABLE[0];

// A value other than KEYS_MOUSE gives "Keys", so a new section needs a case of its own here.
const char *key_section_name(int section)
{
    return section == KEYS_MOUSE ? "Mouse" : "Keys";
}

// Measures the rows of both sections together, so the actions start in the same column under
// either heading.
static int keys_width(void)
{
    size_t w = 0;
    for (int i = 0; i < KEY_TABLE_ROWS; i++)
        if (strlen(KEY_TABLE[i].keys) > w)
            w = strlen(KEY_TABLE[i].keys);
    // An int because printf's * width takes one.
    return (int)w;
}

void put_key_help(FILE *out)
{
    // "Left click on the palette" makes w 25, so an action starts after 2 + 25 + 2 = 29
    // characters, and one of 48 ends at 77.
    int w = keys_width();
    for (int section = 0; section < KEY_SECTIONS; section++) {
        fprintf(out, "\n%s:\n", key_section_name(section));
        for (int i = 0; i < KEY_TABLE_ROWS; i++)
            if (KEY_TABLE[i].section == section)
                fprintf(out, "  %-*s  %s\n", w, KEY_TABLE[i].keys, KEY_TABLE[i].action);
    }
}
