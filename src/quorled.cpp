// quorled: the Quorl level editor. Start-up, title screen and frame loop.
#include <allegro.h>
#include <errno.h>
#include <string.h>

#include <atomic>

#include "bmp.h"
#include "display.h"
#include "document.h"
#include "editing.h"
#include "help.h"
#include "history.h"
#include "level.h"
#include "message.h"
#include "message_line.h"
#include "mouse.h"
#include "options.h"
#include "overlay.h"
#include "resources.h"
#include "selection_outline.h"
#include "sys_clipboard.h"
#include "sys_config.h"
#include "sys_display.h"
#include "sys_file.h"
#include "sys_keys.h"
#include "sys_path.h"
#include "sys_report.h"
#include "sys_signal.h"
#include "sys_timer.h"
#include "sys_window.h"
#include "video.h"
#include "window_icon.h"

static char title_shot[SYS_PATH_SIZE];
static char frame_shot[SYS_PATH_SIZE];

// Set by Allegro's input thread, read by the frame loop.
static std::atomic<int> close_requested; // the window's close button, like Esc

static void close_button(void)
{
    close_requested = 1;
    sys_wake();
}

// The ways out besides Esc held at the end of a frame.
static int asked_to_leave(void)
{
    return close_requested || sys_end_signal();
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
    set_level_file(LEVEL_ARG);
    sys_data_path(title_shot, sizeof title_shot, "screen001.bmp");
    sys_data_path(frame_shot, sizeof frame_shot, "screen002.bmp");
    // What saves, copies and screenshots that a kill cut short left.
    sys_remove_stray_temps(FILENAME);
    sys_remove_stray_temps(frame_shot);
}

// Each new mode makes a new window: it gets the title, the close button and
// the marks a desktop knows it by.
static void name_window(void)
{
    sys_mark_window();
    sys_title_window(document_title());
    set_close_button_callback(close_button);
}

// Allegro up to the keyboard. The data folder is found first: an installed
// editor's settings (allegro.cfg) are in the user's folder.
static void start_library(void)
{
    sys_find_data_dir();
    char why[2 * SYS_PATH_SIZE];
    if (sys_unsafe_data_dir(why, sizeof why)) // before anything is read from it
        sys_fatal("%s", why);
    sys_use_own_config();
    // A desktop entry's StartupWMClass names the class to match its window.
    sys_window_identity("quorled", "Quorled", WINDOW_ICON, WINDOW_ICON_LENGTH, WINDOW_ICON_XPM);
    if (allegro_init() != 0)
        sys_fatal("cannot start: no X display could be opened (is DISPLAY set?)%s%s",
             allegro_error[0] ? ": " : "", allegro_error);
    if (install_timer() != 0)
        sys_fatal("cannot install the timer: %s", allegro_error);
    sys_keys_by_position();
    three_finger_flag = FALSE; // Ctrl+Alt+End would end the editor: only Esc and the close button
    if (install_keyboard() != 0)
        sys_fatal("cannot install the keyboard: %s", allegro_error);
}

// The files, the grid and the document, and every way out keeping its edits.
static void open_session(void)
{
    find_files();
    // Emptied before a level named on the command line is read into it.
    clear_level();
    if (LEVEL_ARG)
        open_loaded_document();
    else
        open_document_keeping_grid();
    // After allegro_init, so that the copy is written before the library's
    // own exit handler runs.
    atexit(keep_unsaved_edits);
    sys_on_lost_display(keep_published_edits);
    sys_catch_end_signals();
}

// The window (named before the first mode maps it: a manager reads it then),
// the mode and DBUF.
static void start_screen(void)
{
    name_window();
    set_color_depth(16);
    if (!start_video(SCALE_ARG, MODE_ARG))
        sys_fatal("cannot set the 640 x 480 16-bit graphics mode: %s", allegro_error);
    SYS_BEFORE_FATAL = leave_graphics;
    DBUF = create_bitmap(640, 480);
    if (!DBUF)
        sys_fatal("cannot create the 640 x 480 back buffer");
    clear_bitmap(DBUF);
    // Text is drawn with textout_ex and a transparent background (-1), which
    // is what text_mode(-1) set for the old textout.
}

// The session opens between the library and the screen: the window's title,
// set before the window is made, names the level and its copies.
static void set_mode(void)
{
    start_library();
    open_session();
    start_screen();
}

static void switch_screen(void)
{
    hide_pointer_ending_stroke();
    if (!toggle_fullscreen(SCALE_ARG))
        sys_fatal("cannot set a graphics mode again: %s", allegro_error);
    name_window();
    show_pointer_on_screen();
    keep_held_keys();
}

// The title waits for the keys without spinning a core: it sleeps until the
// library reports a key or the close button, and looks at least once a
// frame (16 ms) whatever it is told. A key that went down and up again
// between two looks leaves the title all the same, as the original's busy
// loop would have seen it held; nothing else is remembered or queued.
// The title picture reaches the screen through DBUF, at the screen's scale.
static void intro(void)
{
    blit(IMAGE[1], DBUF, 0, 0, 0, 0, 640, 480);
    show_frame();
    write_bmp24(title_shot, DBUF);
    while (!title_key_down() && !asked_to_leave()) {
        sys_sleep_until_woken(16);
        int new_screen = take_fullscreen_press();
        if (new_screen)
            switch_screen();
        do_help_key();
        if (new_screen || overlay_changed())
            show_frame();
    }
    clear_bitmap(screen);
    forget_shown_frame(); // the frames copy onto a black screen
}

// Everything that edits the grid, as one undo step each: a stroke of the
// mouse spans frames, a key's action is one, and a paste that waited for
// another program lands in a step of its own. Returns whether the grid
// changed.
static int edit(void)
{
    static signed char before[sizeof LEVEL];
    memcpy(before, LEVEL, sizeof before);
    history_mark();
    land_clipboard_answer();
    history_commit();
    history_mark();
    do_mouse();
    pick_brush();
    do_move();
    history_commit();
    publish_grid(); // before the frame is drawn: a lost display may end it there
    return memcmp(before, LEVEL, sizeof before) != 0;
}

// Whether a key or a button went down since the last call, which it notes.
static int take_user_action(void)
{
    static int keys_seen, clicks_seen;
    int keys = key_presses(), clicks = mouse_presses();
    int acted = keys != keys_seen || clicks != clicks_seen;
    keys_seen = keys;
    clicks_seen = clicks;
    return acted;
}

// What lies over the picture follows this frame: the selection, the
// message's life, F1.
static void update_overlay(int grid_changed)
{
    struct cell_rect none = {0, 0, 0, 0};
    show_selection_outline(SEL.on ? selected_cells(&SEL, XPOS, YPOS) : none);
    if (take_user_action())
        message_user_acted();
    if (message_tick(sys_now_ms(), grid_changed))
        update_message_line();
    do_help_key();
}

// The first frames show how to learn the keys, unless another message
// already speaks or F1 on the title has shown them; the first key or click
// ends it.
static void offer_help(void)
{
    take_user_action(); // what came before the frames is no answer to it
    if (!message_text()[0] && !help_shown())
        say_until_input("F1: all keys");
}

static void run_frames(void)
{
    message_start_clock(sys_now_ms()); // what was said at start is read from here
    offer_help();
    forget_level_set_presses();
    do {
        sys_wait_frame(); // first, so that a change is shown in its own frame
        int new_screen = take_fullscreen_press();
        if (new_screen)
            switch_screen();
        keep_held_keys_a_while(sys_now_ms());
        do_level_set_keys();
        update_overlay(edit());
        // An unchanged view would draw the very frame DBUF holds: idle, the
        // fill, the HUD and the comparison with the screen were most of the
        // editor's CPU time.
        if (take_view_change()) {
            draw_background();
            blit_level();
            draw_HUD();
            show_frame();
        } else if (new_screen || overlay_changed()) {
            show_frame();
        }
        update_pointer();
        if (key[KEY_U])
            write_bmp24(frame_shot, DBUF);
        tend_recovery_copy();
        if (take_title_change())
            sys_title_window(document_title());
    } while (!key[KEY_ESC] && !asked_to_leave());
}

int main(int argc, char **argv)
{
    sys_ignore_broken_pipes();
    read_command_line(argc, argv);
    set_mode();
    load_resources();
    sound_check();
    enable_extra_keys();
    count_key_presses();
    intro();
    start_mouse(); // after the title: a click there paints nothing
    // Beside Allegro's connection, which drops the clipboard's events; after
    // its X start, which made Xlib thread-safe, and after the title, which
    // needs no clipboard and is shown sooner without the second connection.
    // Without it C, X and V work inside the editor.
    sys_clipboard_open(sys_x_display_name());
    if (!asked_to_leave())
        run_frames();
    keep_unsaved_edits(); // first: nothing after it may lose an edit
    sys_clipboard_close(); // a region still offered goes with it: no manager takes it over
    remove_keyboard();
    if (sys_end_signal()) {
        allegro_exit();
        sys_end_by_signal(sys_end_signal());
    }
    return 0;
}
END_OF_MAIN()
