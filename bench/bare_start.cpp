// The floor for the editor's start-up time: the same library start, mode and
// title screenshot, without resources or sound. It then waits on the title
// loop as the editor does, so both are ended the same way.
#include <allegro.h>

static volatile int close_requested;

static void close_button(void)
{
    close_requested = 1;
}

int main(void)
{
    char exe[4096];
    char shot[4096];

    if (allegro_init() != 0)
        return 1;
    get_executable_name(exe, sizeof exe);
    replace_filename(shot, exe, "quorl/screen001.bmp", sizeof shot);
    install_timer();
    install_keyboard();
    set_color_depth(16);
    if (set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0) != 0)
        return 1;
    set_close_button_callback(close_button);
    BITMAP *buf = create_bitmap(640, 480);
    if (!buf)
        return 1;
    clear_bitmap(buf);
    save_bmp(shot, buf, NULL);
    while (!key[KEY_ESC] && !close_requested) {
    }
    return 0;
}
END_OF_MAIN()
