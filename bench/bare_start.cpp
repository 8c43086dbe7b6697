// The floors the editor is measured against: the same library start, mode
// and title screenshot as the editor, without resources or sound, then one
// of three endings, chosen by $BARE_START, each left on Esc as the editor is:
//   (unset) spins on the key state as the editor's title once did: the
//           start-up floor;
//   keys    redraws and copies the whole screen the moment key[] shows Right
//           or Left pressed, moving a marker as the editor's cursor moves:
//           the key-to-screen latency floor (no frame pacing, no flush
//           beyond the library's own);
//   idle    copies one frame, then only sleeps: the idle CPU floor;
//   idle-sound  the same with sound installed as the editor installs it:
//           the library then mixes for as long as the program runs, playing
//           or not, which the editor pays as well.
#include <allegro.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static volatile int close_requested;

static void close_button(void)
{
    close_requested = 1;
}

static int leaving(void)
{
    return key[KEY_ESC] || close_requested;
}

static void pause_us(long us)
{
    struct timespec t = {0, us * 1000};
    nanosleep(&t, NULL);
}

static void show(BITMAP *buf, int column)
{
    clear_bitmap(buf);
    rect(buf, 10 * column, 0, 10 * column + 10, 10, makecol(255, 255, 255));
    blit(buf, screen, 0, 0, 0, 0, 640, 480);
}

// Key state is polled every 0.1 ms: that adds 0.05 ms on average.
static void follow_keys(BITMAP *buf)
{
    int column = 0, right = 0, left = 0;
    show(buf, column);
    while (!leaving()) {
        int r = key[KEY_RIGHT], l = key[KEY_LEFT];
        if ((r && !right) || (l && !left)) {
            column += r && !right ? 1 : -1;
            column = column < 0 ? 0 : column > 63 ? 63 : column;
            show(buf, column);
        }
        right = r;
        left = l;
        pause_us(100);
    }
}

static void sit_idle(BITMAP *buf)
{
    show(buf, 0);
    while (!leaving())
        pause_us(20000);
}

int main(void)
{
    const char *ending = getenv("BARE_START");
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
    if (ending && strcmp(ending, "keys") == 0)
        follow_keys(buf);
    else if (ending && strcmp(ending, "idle") == 0)
        sit_idle(buf);
    else if (ending && strcmp(ending, "idle-sound") == 0) {
        install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL);
        sit_idle(buf);
    }
    else
        while (!leaving()) {
        }
    return 0;
}
END_OF_MAIN()
