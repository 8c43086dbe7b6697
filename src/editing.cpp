// Keyboard editing. Keys act while held; the latch lets one action through
// and then ignores every editing key for five frames.
#include "editing.h"

#include <allegro.h>

#include "level.h"
#include "resources.h"

unsigned char KEYON;
int KEYTIME;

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

static void set_cell(int type)
{
    LEVEL[YPOS][XPOS] = (signed char)type;
    KEYON = 1;
    play(type ? SFX[0] : SFX[1]);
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
        load_level();
        KEYON = 1;
    }
    if (!KEYON && key[KEY_S]) {
        save_level();
        KEYON = 1;
    }
}

void do_move(void)
{
    try_keys();
    if (KEYON) {
        KEYTIME++;
        if (KEYTIME > LATCH_FRAMES) {
            KEYON = 0;
            KEYTIME = 0;
        }
    }
}
