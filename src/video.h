// The picture on the screen: DBUF, the 640 x 480 frame, shown at a whole-
// pixel scale in a window or full screen. Nothing here draws into DBUF.
#ifndef QUORLED_VIDEO_H
#define QUORLED_VIDEO_H

#define SCALE_MAX 8

// A window, full screen, or whichever allegro.cfg sets up.
enum screen_mode { MODE_AS_CONFIGURED, MODE_WINDOW, MODE_FULLSCREEN };

extern int SCALE; // every pixel of DBUF is SCALE x SCALE pixels on the screen

// Sets the 16-bit mode of 640 SCALE x 480 SCALE pixels in the given mode, at
// scale (1 to SCALE_MAX) or, for 0, the largest scale that fits the screen;
// falls back to 640 x 480 when a larger mode cannot be had. Full screen is
// asked of the window manager where one runs that can, else it is Allegro's
// own. 0 with allegro_error when no mode could be set.
int start_video(int scale, enum screen_mode mode);

// Switches between window and full screen, at scale or (0) the scale that
// fits the new one. Staying in the old mode when the new cannot be had
// prints one line; 0 only when no mode could be set again.
int toggle_fullscreen(int scale);

// Where DBUF's top-left pixel lies on the screen bitmap, in its pixels (the
// mouse's): 0, 0 but in full screen through a window manager, where the
// screen is as big as the desktop and the frame is centred on it.
void picture_origin(int *x, int *y);

// The largest scale, 1 to 8, at which the frame fits a screen of w x h
// pixels; in a window, leaving a tenth of its height for a desktop's panels.
int fitting_scale(int w, int h, int in_window);

// Copies DBUF to the screen with the overlay's parts over it, and on to the
// X server, unless it holds exactly the frame this call copied last and no
// part changed: the X driver repaints the window from its own image, so an
// unchanged frame needs no copy (and no 16-to-32-bit conversion). Scaled,
// only the rows and columns that changed are copied; a part that changed
// alone, at any scale, copies its area alone. The first call, and the first
// after a change of mode, copy all.
void show_frame(void);

// The screen was made anew (or replaced, in the tests): the next show_frame
// copies the whole frame.
void forget_shown_frame(void);

#endif
