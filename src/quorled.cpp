// quorled: the Quorl level editor. Start-up, title screen and frame loop.
#include <allegro.h>
#include <errno.h>
#include <string.h>

#include "bmp.h"
#include "display.h"
#include "editing.h"
#include "level.h"
#include "resources.h"
#include "sys_config.h"
#include "sys_keys.h"
#include "sys_path.h"
#include "sys_report.h"
#include "sys_timer.h"

static char title_shot[SYS_PATH_SIZE];
static char frame_shot[SYS_PATH_SIZE];

static volatile int close_requested; // the window's close button, like Esc

static void close_button(void)
{
    close_requested = 1;
    sys_wake();
}

// A failure after the mode is set goes back to text mode before its line is
// printed; allegro_exit runs at exit.
static void leave_graphics(void)
{
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
}

static void find_files(void)
{
    if (sys_make_data_dir() != 0) {
        char dir[SYS_PATH_SIZE];
        sys_data_path(dir, sizeof dir, "");
        sys_fatal("cannot create the folder %s for the level and the screenshots: %s", dir,
                  strerror(errno));
    }
    find_level_file();
    sys_data_path(title_shot, sizeof title_shot, "screen001.bmp");
    sys_data_path(frame_shot, sizeof frame_shot, "screen002.bmp");
}

static void set_mode(void)
{
    sys_find_data_dir(); // first: an installed editor's settings are in the user folder
    sys_use_own_config();
    if (allegro_init() != 0)
        sys_fatal("cannot start: no X display could be opened (is DISPLAY set?)%s%s",
             allegro_error[0] ? ": " : "", allegro_error);
    find_files();
    if (install_timer() != 0)
        sys_fatal("cannot install the timer: %s", allegro_error);
    sys_keys_by_position();
    if (install_keyboard() != 0)
        sys_fatal("cannot install the keyboard: %s", allegro_error);
    set_color_depth(16);
    if (set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0) != 0)
        sys_fatal("cannot set the 640 x 480 16-bit graphics mode: %s", allegro_error);
    SYS_BEFORE_FATAL = leave_graphics;
    set_window_title("Quorl Editor");
    set_close_button_callback(close_button);
    DBUF = create_bitmap(640, 480);
    if (!DBUF)
        sys_fatal("cannot create the 640 x 480 back buffer");
    clear_bitmap(DBUF);
    clear_level();
    // Text is drawn with textout_ex and a transparent background (-1), which
    // is what text_mode(-1) set for the old textout.
}

static int title_left(void)
{
    return key[KEY_ESC] || key[KEY_ENTER] || key[KEY_ENTER_PAD] || close_requested;
}

// Called by the library's input thread after each change of key[].
static void key_changed(int scancode)
{
    (void)scancode;
    sys_wake();
}

// The title waits for the keys without spinning a core: it sleeps until the
// library reports a key or the close button, and looks at least once a
// frame (16 ms) whatever it is told. Only key[] is read: nothing is queued.
static void intro(void)
{
    blit(IMAGE[1], screen, 0, 0, 0, 0, 640, 480);
    blit(IMAGE[1], DBUF, 0, 0, 0, 0, 640, 480);
    write_bmp24(title_shot, DBUF);
    keyboard_lowlevel_callback = key_changed;
    while (!title_left())
        sys_sleep_until_woken(16);
    keyboard_lowlevel_callback = NULL;
    clear_bitmap(screen);
}

static void run_frames(void)
{
    do {
        sys_wait_retrace(); // first, so that a change is shown in its own frame
        do_move();
        // An unchanged view would draw the very frame DBUF holds: idle, the
        // fill, the HUD and the comparison with the screen were most of the
        // editor's CPU time.
        if (view_changed()) {
            draw_background();
            blit_level();
            draw_HUD();
            show_frame();
        }
        if (key[KEY_U])
            write_bmp24(frame_shot, DBUF);
    } while (!key[KEY_ESC] && !close_requested);
}

int main(void)
{
    set_mode();
    load_resources();
    sound_check();
    intro();
    run_frames();
    remove_keyboard();
    return 0;
}
END_OF_MAIN()
