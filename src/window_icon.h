// The editor's window icon: the desktop icon's picture, drawn at build time
// by tools/mkicon into a source of its own that only the editor links.
#ifndef QUORLED_WINDOW_ICON_H
#define QUORLED_WINDOW_ICON_H

#include <stdint.h>

// _NET_WM_ICON's cardinals: for each size its width, its height, then its
// pixels as 0xAARRGGBB, rows top first.
extern const uint32_t WINDOW_ICON[];
extern const int WINDOW_ICON_LENGTH;

// The smallest size as XPM data, for WM_HINTS' icon pixmap.
extern const char *WINDOW_ICON_XPM[];

#endif
