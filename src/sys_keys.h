// Physical keys: every key acts by its place on the keyboard, whatever the layout.
#ifndef QUORLED_SYS_KEYS_H
#define QUORLED_SYS_KEYS_H

// Hands Allegro's X11 keyboard a table by position; call before install_keyboard.
void sys_keys_by_position(void);

#endif
