// The editor's window as a desktop sees it: its class, icon, process and
// machine, its title in UTF-8, and full screen asked of the window manager.
#ifndef QUORLED_SYS_WINDOW_H
#define QUORLED_SYS_WINDOW_H

#include <stdint.h>

// Before allegro_init: the class (WM_CLASS res_name and res_class) and the
// icon of the window the library makes then and shows in every mode. icon:
// _NET_WM_ICON's cardinals (each size's width, height, then its pixels as
// 0xAARRGGBB, rows top first), kept; xpm: the same picture as XPM data for
// WM_HINTS, kept.
void sys_window_identity(const char *res_name, const char *res_class, const uint32_t *icon,
                         int icon_length, const char **xpm);

// After every mode set: puts the class, the icon, the process id
// (_NET_WM_PID) and the machine's name (WM_CLIENT_MACHINE) on the window the
// library shows.
void sys_mark_window(void);

// The title, UTF-8: WM_NAME as the library sets it (Latin-1, '^' for what
// Latin-1 lacks) and _NET_WM_NAME as it is, a byte that is no UTF-8 as
// U+FFFD.
void sys_title_window(const char *title);

// 1 when a window manager runs that makes windows full screen: one that
// names its own live window in _NET_SUPPORTING_WM_CHECK and lists
// _NET_WM_STATE_FULLSCREEN in _NET_SUPPORTED. 0 without a display.
int sys_window_manager_full_screen(void);

// Asks the window manager to make the window full screen (on) or not: a
// window not yet mapped carries the wish in _NET_WM_STATE, which the
// manager reads as it maps it; a mapped one sends it a client message.
void sys_ask_full_screen(int on);

#endif
