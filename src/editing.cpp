// The keys. The editing keys act while held; the latch lets one action
// through and then ignores every editing key for five frames. The keys that
// act once for each press are counted on Allegro's input thread and taken
// here, each press once, in the frame after it.
#include "editing.h"

#include <allegro.h>
#include <errno.h>

#include <atomic>

#include "clipboard.h"
#include "document.h"
#include "help.h"
#include "history.h"
#include "level.h"
#include "level_set.h"
#include "message.h"
#include "resources.h"
#include "sys_keys.h"
#include "sys_path.h"
#include "sys_report.h"
#include "sys_timer.h"

unsigned char KEYON;
int KEYTIME;
int BRUSH = 1;
struct selection SEL;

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

int shift_held(void)
{
    return key[KEY_LSHIFT] || key[KEY_RSHIFT];
}

// Every cursor move goes through here: with Shift it extends the selection,
// without it ends it. The original thirteen keys alone know no selection.
static void move_cursor(int *pos, int to)
{
    if (more_keys)
        selection_before_move(&SEL, XPOS, YPOS, shift_held());
    *pos = to;
    KEYON = 1;
}

static void try_keys(void)
{
    if (!KEYON && held(KEY_LEFT, KEY_4_PAD) && XPOS > 0)
        move_cursor(&XPOS, XPOS - 1);
    if (!KEYON && held(KEY_RIGHT, KEY_6_PAD) && XPOS <= LEVEL_COLS - 2)
        move_cursor(&XPOS, XPOS + 1);
    if (!KEYON && held(KEY_UP, KEY_8_PAD) && YPOS > 0)
        move_cursor(&YPOS, YPOS - 1);
    if (!KEYON && held(KEY_DOWN, KEY_2_PAD) && YPOS <= LEVEL_ROWS - 2)
        move_cursor(&YPOS, YPOS + 1);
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
    if (!KEYON && *pos != to)
        move_cursor(pos, to);
}

// The selection's cells with the cursor where it is now; the cursor's cell
// alone without a selection.
static struct cell_rect selected(void)
{
    return selected_cells(&SEL, XPOS, YPOS);
}

// An edit of the selection's cells, made: one that changed none could not
// happen and leaves the latch open, as a digit on a cell of its type does.
// type: what it put down, for the sound; a brush is named in the message.
static void edit_selection(int changed, int type, const char *verb, int with_brush)
{
    if (!changed)
        return;
    struct cell_rect r = selected();
    KEYON = 1;
    play_edit_sound(type);
    if (with_brush)
        say("%s %d x %d with block %d%s", verb, r.width, r.height, type, type ? "" : " (empty)");
    else
        say("%s %d x %d", verb, r.width, r.height);
}

// A clipboard action's message, and its sound when it changed the grid:
// the place sound for a paste, the erase sound for a cut.
static void tell_outcome(const struct clip_outcome *o, int type)
{
    say("%s", o->message);
    if (o->changed)
        play_edit_sound(type);
}

// C, X and V act with or without a selection (the cursor's cell is one);
// Delete and O need one to act on more than the cursor's cell. V ends the
// selection: what was pasted is what the user looks at next.
static void try_region_keys(void)
{
    struct clip_outcome o;
    if (!KEYON && key[KEY_C]) {
        o = clipboard_copy(selected());
        tell_outcome(&o, 0);
        KEYON = 1;
    }
    if (!KEYON && key[KEY_X]) {
        o = clipboard_cut(selected());
        tell_outcome(&o, 0);
        KEYON = 1;
    }
    if (!KEYON && key[KEY_V]) {
        // Another program's answer may take a while: the frame that takes
        // it pastes at this cell (land_clipboard_answer).
        if (clipboard_paste(XPOS, YPOS, sys_now_ms(), &o))
            tell_outcome(&o, 1);
        end_selection(&SEL);
        KEYON = 1;
    }
    if (!KEYON && key[KEY_DEL]) {
        if (SEL.on)
            edit_selection(empty_cells(selected()), 0, "emptied", 0);
        else if (LEVEL[YPOS][XPOS] != 0)
            set_cell(0);
    }
    // Without a selection O would be a digit key for the brush: a user who
    // forgot to select is told how instead.
    if (!KEYON && key[KEY_O]) {
        if (SEL.on)
            edit_selection(outline_cells(selected(), BRUSH), BRUSH, "outlined", 1);
        else
            say("O outlines a selection: hold Shift as you move to select");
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
    if (!KEYON && key[KEY_F]) {
        if (SEL.on) {
            edit_selection(fill_cells(selected(), BRUSH), BRUSH, "filled", 1);
        } else if (LEVEL[YPOS][XPOS] != BRUSH) {
            flood_fill(XPOS, YPOS, BRUSH);
            KEYON = 1;
            play_edit_sound(BRUSH);
        }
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
    try_region_keys();
}

void land_clipboard_answer(void)
{
    struct clip_outcome o;
    if (clipboard_tick(sys_now_ms(), &o))
        tell_outcome(&o, 1);
}

void enable_extra_keys(void)
{
    more_keys = 1;
}

void disable_extra_keys(void)
{
    more_keys = 0;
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

// ---------------------------------------------------------------- presses

#define SCANCODES 128 // Allegro's scancodes, the top bit of a report aside

// Written by Allegro's input thread, read by the frame loop's.
static std::atomic<int> presses[SCANCODES]; // each key's presses so far
static std::atomic<int> any_presses;
static std::atomic<unsigned char> down[SCANCODES]; // gone down and not up, as reported

// Called by the library's input thread for each press and release (the top
// bit set), and again for a held key at the keyboard's repeat rate. Only a
// key going down counts: nothing acts on a release, and a repeat is no new
// press, so a held F11 switches once and a held key wakes no frames early.
static void key_changed(int scancode)
{
    int code = scancode & 0x7f, pressed = !(scancode & 0x80);
    int new_press = pressed && !down[code];
    down[code] = (unsigned char)pressed;
    if (!new_press)
        return;
    presses[code]++;
    any_presses++;
    sys_wake();
}

void count_key_presses(void)
{
    keyboard_lowlevel_callback = key_changed;
}

int key_presses(void)
{
    return any_presses;
}

// Whether code was pressed since *seen, taking one press: a key that acts
// once for each press acts at most once a frame.
static int take_press(int code, int *seen)
{
    if (*seen == presses[code])
        return 0;
    (*seen)++;
    return 1;
}

int title_key_down(void)
{
    return key[KEY_ESC] || key[KEY_ENTER] || key[KEY_ENTER_PAD] || presses[KEY_ESC] ||
           presses[KEY_ENTER] || presses[KEY_ENTER_PAD];
}

int take_fullscreen_press(void)
{
    static int seen;
    return take_press(KEY_F11, &seen);
}

void do_help_key(void)
{
    static int seen;
    if (take_press(KEY_F1, &seen))
        toggle_help();
}

static int next_seen, previous_seen;

void forget_level_set_presses(void)
{
    next_seen = presses[KEY_CLOSEBRACE];
    previous_seen = presses[KEY_OPENBRACE];
}

void do_level_set_keys(void)
{
    if (history_held())
        return;
    if (take_press(KEY_CLOSEBRACE, &next_seen))
        walk_level_set(1, sys_now_ms());
    if (take_press(KEY_OPENBRACE, &previous_seen))
        walk_level_set(-1, sys_now_ms());
}

#define KEEP_KEYS_MS 500 // a window manager's focus can come this late after a new window

static long long keep_keys_until = -1;

static void mark_held_keys(void)
{
    sys_keys_hold_those_down();
    for (int code = 0; code < SCANCODES; code++)
        down[code] = code < KEY_MAX && key[code]; // key[] has no entry for the last scancode
}

void keep_held_keys(void)
{
    mark_held_keys();
    keep_keys_until = sys_now_ms() + KEEP_KEYS_MS;
}

void keep_held_keys_a_while(long long now_ms)
{
    if (keep_keys_until < 0)
        return;
    if (now_ms >= keep_keys_until)
        keep_keys_until = -1;
    else
        mark_held_keys();
}
