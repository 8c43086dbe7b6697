// Physical keys: every key acts by its place on the keyboard, whatever the layout.
#ifndef QUORLED_SYS_KEYS_H
#define QUORLED_SYS_KEYS_H

// Hands Allegro's X11 keyboard a table by position; call before install_keyboard.
void sys_keys_by_position(void);

// Marks as held in Allegro's key[] every key the X server reports down now,
// through the same table: a change of mode makes Allegro forget them (its
// old window loses the focus, and with it every key), while the user still
// holds them. Returns how many keys it marked.
int sys_keys_hold_those_down(void);

#endif
