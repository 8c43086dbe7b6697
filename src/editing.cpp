// Keyboard editing. Keys act while held; the latch lets one action through
// and then ignores every editing key for five frames.
#include "editing.h"

#include <allegro.h>
#include <errno.h>

#include "document.h"
#include "history.h"
#include "level.h"
#include "message.h"
#include "resources.h"
#include "sys_path.h"
#include "sys_report.h"

unsigned char KEYON;
int KEYTIME;
int BRUSH = 1;

static int more_keys;

#define LATCH_FRAMES 5

// The main-row digit of each block type.
static const int BLOCK_KEY[BLOCK_TYPES] = {0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6};

// A row reads every key entry its physical keys map to; Allegro gives the
// keypad its own entries, whatever the Num Lock state.
static int held(int main_key, int pad_key)
{
    return key[main_key] || key[pad_key];
}

static void play(SAMPLE *sound)
{
    if (SND_SOUNDENABLE)
        play_sample(sound, 255, 128, 1000, 0);
}

void play_edit_sound(int type)
{
    play(type ? SFX[0] : SFX[1]);
}

static void set_cell(int type)
{
    LEVEL[YPOS][XPOS] = (signed char)type;
    KEYON = 1;
    play_edit_sound(type);
}

static const char *level_name(void)
{
    return sys_file_name_of(FILENAME);
}

// A failure in the words its stderr line used.
static void load_and_say(void)
{
    load_level();
    if (!LOAD_ERROR)
        say("loaded %s", level_name());
    else if (LOAD_ERROR == ENOENT)
        say("nothing to load: %s does not exist", level_name());
    else
        say("%s", sys_last_warning());
}

static void try_keys(void)
{
    if (!KEYON && held(KEY_LEFT, KEY_4_PAD) && XPOS > 0) {
        XPOS--;
        KEYON = 1;
    }
    if (!KEYON && held(KEY_RIGHT, KEY_6_PAD) && XPOS <= LEVEL_COLS - 2) {
        XPOS++;
        KEYON = 1;
    }
    if (!KEYON && held(KEY_UP, KEY_8_PAD) && YPOS > 0) {
        YPOS--;
        KEYON = 1;
    }
    if (!KEYON && held(KEY_DOWN, KEY_2_PAD) && YPOS <= LEVEL_ROWS - 2) {
        YPOS++;
        KEYON = 1;
    }
    if (!KEYON && key[KEY_BACKSPACE] && LEVEL[YPOS][XPOS] != 0)
        set_cell(0);
    for (int type = 1; type < BLOCK_TYPES; type++)
        if (!KEYON && key[BLOCK_KEY[type]] && LEVEL[YPOS][XPOS] != type)
            set_cell(type);
    if (!KEYON && key[KEY_L]) {
        load_and_say();
        KEYON = 1;
    }
    if (!KEYON && key[KEY_S]) {
        save_document();
        KEYON = 1;
    }
}

static int shift_held(void)
{
    return key[KEY_LSHIFT] || key[KEY_RSHIFT];
}

// Z and Shift+Z: the one key a modifier changes, as desktops undo and redo.
static int undo_held(void)
{
    return key[KEY_Z] && !shift_held();
}

static int redo_held(void)
{
    return key[KEY_Y] || (key[KEY_Z] && shift_held());
}

// A cursor move to an edge, latched as the arrows are; none where the
// cursor already is.
static void jump(int *pos, int to)
{
    if (!KEYON && *pos != to) {
        *pos = to;
        KEYON = 1;
    }
}

// Undo and redo wait while a mouse stroke holds its step open. Nothing to
// undo leaves the latch open, as a key whose action cannot happen does.
static void try_more_keys(void)
{
    if (!KEYON && undo_held() && !history_held()) {
        if (history_undo())
            KEYON = 1;
        else
            say("nothing to undo");
    }
    if (!KEYON && redo_held() && !history_held()) {
        if (history_redo())
            KEYON = 1;
        else
            say("nothing to redo");
    }
    if (!KEYON && key[KEY_R] && restore_unsaved_edits())
        KEYON = 1;
    if (!KEYON && key[KEY_F] && LEVEL[YPOS][XPOS] != BRUSH) {
        flood_fill(XPOS, YPOS, BRUSH);
        KEYON = 1;
        play_edit_sound(BRUSH);
    }
    if (key[KEY_HOME])
        jump(&XPOS, 0);
    if (key[KEY_END])
        jump(&XPOS, LEVEL_COLS - 1);
    if (key[KEY_PGUP])
        jump(&YPOS, 0);
    if (key[KEY_PGDN])
        jump(&YPOS, LEVEL_ROWS - 1);
    if (!KEYON && key[KEY_P]) {
        brush_from_cell(LEVEL[YPOS][XPOS]);
        KEYON = 1;
    }
}

void use_more_keys(int on)
{
    more_keys = on;
}

void pick_brush(void)
{
    static char was_held[BLOCK_TYPES];
    for (int type = 1; type < BLOCK_TYPES; type++) {
        char held_now = key[BLOCK_KEY[type]] != 0;
        if (held_now && !was_held[type])
            BRUSH = type;
        was_held[type] = held_now;
    }
}

void brush_from_cell(signed char value)
{
    BRUSH = value >= 1 && value < BLOCK_TYPES ? value : 0;
    say("brush: block %d%s", BRUSH, BRUSH ? "" : " (empty)");
}

void flood_fill(int column, int row, int type)
{
    signed char from = LEVEL[row][column];
    if (from == type)
        return;
    static short stack[LEVEL_ROWS * LEVEL_COLS]; // each cell is pushed once: it changes as it is
    int n = 0;
    LEVEL[row][column] = (signed char)type;
    stack[n++] = (short)(row * LEVEL_COLS + column);
    while (n > 0) {
        int at = stack[--n];
        int r = at / LEVEL_COLS, c = at % LEVEL_COLS;
        const int near[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
        for (const auto &p : near)
            if (p[0] >= 0 && p[0] < LEVEL_ROWS && p[1] >= 0 && p[1] < LEVEL_COLS &&
                LEVEL[p[0]][p[1]] == from) {
                LEVEL[p[0]][p[1]] = (signed char)type;
                stack[n++] = (short)(p[0] * LEVEL_COLS + p[1]);
            }
    }
}

void do_move(void)
{
    try_keys();
    if (more_keys)
        try_more_keys();
    if (KEYON) {
        KEYTIME++;
        if (KEYTIME > LATCH_FRAMES) {
            KEYON = 0;
            KEYTIME = 0;
        }
    }
}
