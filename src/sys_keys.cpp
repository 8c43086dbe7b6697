// Physical keys: Allegro's X11 keyboard names a key after the symbol the
// layout puts on it, so on Dvorak the key in the US "L" place would not load.
// X numbers each key by its place (on every current server, evdev and Xvfb
// alike, the Linux key code plus 8), and Allegro lets its [xkeymap] settings
// section name the key of each X keycode: that section comes from here.
#include "sys_keys.h"

#include <allegro.h>
#include <xalleg.h> // _xwin, the X driver's state, and its lock

#include <stdio.h>

#define X_KEYCODES 256
#define X_KEYCODE_OF_LINUX(code) ((code) + 8)

// A keycode that no key of a PC keyboard has: such a key does nothing in
// the editor, whatever symbol the layout gives it.
#define NO_PLACE KEY_UNKNOWN8

// Every key of a PC keyboard by its Linux key code (the numbers of
// linux/input-event-codes.h, whose names clash with Allegro's), with the
// Allegro key of its label on a US keyboard.
static const struct {
    int linux_code;
    int key;
} PC_KEYS[] = {
    {1, KEY_ESC},        {2, KEY_1},           {3, KEY_2},          {4, KEY_3},
    {5, KEY_4},          {6, KEY_5},           {7, KEY_6},          {8, KEY_7},
    {9, KEY_8},          {10, KEY_9},          {11, KEY_0},         {12, KEY_MINUS},
    {13, KEY_EQUALS},    {14, KEY_BACKSPACE},  {15, KEY_TAB},       {16, KEY_Q},
    {17, KEY_W},         {18, KEY_E},          {19, KEY_R},         {20, KEY_T},
    {21, KEY_Y},         {22, KEY_U},          {23, KEY_I},         {24, KEY_O},
    {25, KEY_P},         {26, KEY_OPENBRACE},  {27, KEY_CLOSEBRACE}, {28, KEY_ENTER},
    {29, KEY_LCONTROL},  {30, KEY_A},          {31, KEY_S},         {32, KEY_D},
    {33, KEY_F},         {34, KEY_G},          {35, KEY_H},         {36, KEY_J},
    {37, KEY_K},         {38, KEY_L},          {39, KEY_COLON},     {40, KEY_QUOTE},
    {41, KEY_TILDE},     {42, KEY_LSHIFT},     {43, KEY_BACKSLASH}, {44, KEY_Z},
    {45, KEY_X},         {46, KEY_C},          {47, KEY_V},         {48, KEY_B},
    {49, KEY_N},         {50, KEY_M},          {51, KEY_COMMA},     {52, KEY_STOP},
    {53, KEY_SLASH},     {54, KEY_RSHIFT},     {55, KEY_ASTERISK},  {56, KEY_ALT},
    {57, KEY_SPACE},     {58, KEY_CAPSLOCK},   {59, KEY_F1},        {60, KEY_F2},
    {61, KEY_F3},        {62, KEY_F4},         {63, KEY_F5},        {64, KEY_F6},
    {65, KEY_F7},        {66, KEY_F8},         {67, KEY_F9},        {68, KEY_F10},
    {69, KEY_NUMLOCK},   {70, KEY_SCRLOCK},    {71, KEY_7_PAD},     {72, KEY_8_PAD},
    {73, KEY_9_PAD},     {74, KEY_MINUS_PAD},  {75, KEY_4_PAD},     {76, KEY_5_PAD},
    {77, KEY_6_PAD},     {78, KEY_PLUS_PAD},   {79, KEY_1_PAD},     {80, KEY_2_PAD},
    {81, KEY_3_PAD},     {82, KEY_0_PAD},      {83, KEY_DEL_PAD},   {86, KEY_BACKSLASH2},
    {87, KEY_F11},       {88, KEY_F12},        {89, KEY_ABNT_C1},   {92, KEY_CONVERT},
    {93, KEY_KANA},      {94, KEY_NOCONVERT},  {96, KEY_ENTER_PAD}, {97, KEY_RCONTROL},
    {98, KEY_SLASH_PAD}, {99, KEY_PRTSCR},     {100, KEY_ALTGR},    {102, KEY_HOME},
    {103, KEY_UP},       {104, KEY_PGUP},      {105, KEY_LEFT},     {106, KEY_RIGHT},
    {107, KEY_END},      {108, KEY_DOWN},      {109, KEY_PGDN},     {110, KEY_INSERT},
    {111, KEY_DEL},      {117, KEY_EQUALS_PAD}, {119, KEY_PAUSE},   {124, KEY_YEN},
    {125, KEY_LWIN},     {126, KEY_RWIN},      {127, KEY_MENU},
};

static int key_of_keycode[X_KEYCODES];

// Allegro asks for "keycodeN" of every keycode each time it builds its
// table: when the keyboard is installed and whenever the layout changes.
static int xkeymap_entry(const char *name, int def)
{
    int code;
    if (sscanf(name, "keycode%d", &code) != 1 || code < 0 || code >= X_KEYCODES)
        return def;
    return key_of_keycode[code];
}

void sys_keys_by_position(void)
{
    for (int code = 0; code < X_KEYCODES; code++)
        key_of_keycode[code] = NO_PLACE;
    for (const auto &k : PC_KEYS)
        key_of_keycode[X_KEYCODE_OF_LINUX(k.linux_code)] = k.key;
    // An [xkeymap] in allegro.cfg beside the program still moves a key: the
    // way out for an X server that numbers its keys otherwise.
    for (int code = 0; code < X_KEYCODES; code++) {
        char name[32];
        snprintf(name, sizeof name, "keycode%d", code);
        int key = get_config_int("xkeymap", name, -1);
        if (key > 0 && key < KEY_MAX)
            key_of_keycode[code] = key;
    }
    hook_config_section("xkeymap", xkeymap_entry, NULL, NULL);
}

// Allegro's key[] is written by its input handler under the X driver's lock,
// which this takes too: a real press or release comes before or after, never
// between the query and the marks. The events a new mode brought (the focus
// its window lost or its grab took, on which the driver lets go of every key)
// are handled first, so they cannot come after the marks and undo them.
int sys_keys_hold_those_down(void)
{
    if (!_xwin.display)
        return 0;
    _xwin_handle_input();
    char keys[32];
    int marked = 0;
    XLOCK();
    XQueryKeymap(_xwin.display, keys);
    for (int code = 0; code < X_KEYCODES; code++) {
        int k = key_of_keycode[code];
        if ((keys[code / 8] & (1 << (code % 8))) && k != NO_PLACE && k > 0 && k < KEY_MAX &&
            !key[k]) {
            key[k] = -1; // as Allegro marks a key it holds
            marked++;
        }
    }
    XUNLOCK();
    return marked;
}
