// The floors the editor is measured against: the same library start, mode
// and title screenshot as the editor, without resources, then one of these
// endings, chosen by $BARE_START, each left on Esc as the editor is:
//   (unset) spins on the key state as the editor's title once did: the
//           start-up floor;
//   keys    waits on the X connection and hands what comes to the library's
//           input handler at once (as the editor's frame wait does), then
//           redraws, copies the whole screen and flushes it to the X server
//           the moment key[] shows Right or Left pressed, moving a marker as
//           the editor's cursor moves: the key-to-screen latency floor;
//   keys60  leaves the input to the library's own 10 ms look and looks at
//           key[] only once a frame of a 60 Hz beat (an absolute-deadline
//           sleep), then redraws and flushes: what pacing alone costs a key;
//   idle    copies one frame, then only sleeps: the idle CPU floor;
//   idle-sound  the same with sound installed as the editor installs it:
//           the library then mixes for as long as the program runs, playing
//           or not, which the editor pays as well;
//   shots   idle-sound, and on each frame of the 60 Hz beat a copy of a
//           screenshot's bytes written to a new file put in place of
//           quorl/screen002.bmp: the floor of U held.
#include <allegro.h>
#include <xalleg.h> // _xwin, the X driver's state, and its input handler

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define FRAME_NS 16666667L
#define SHOT_BYTES (54 + 640 * 480 * 3)

extern "C" void _xwin_flush_buffers(void); // exported by the X driver, as the editor uses it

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

// The next tick of a 60 Hz beat, slept to as an absolute deadline.
static void wait_tick(struct timespec *tick)
{
    tick->tv_nsec += FRAME_NS;
    if (tick->tv_nsec >= 1000000000L) {
        tick->tv_nsec -= 1000000000L;
        tick->tv_sec++;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, tick, NULL) == EINTR) {
    }
}

static void show(BITMAP *buf, int column)
{
    clear_bitmap(buf);
    rect(buf, 10 * column, 0, 10 * column + 10, 10, makecol(255, 255, 255));
    blit(buf, screen, 0, 0, 0, 0, 640, 480);
    _xwin_flush_buffers();
}

// Until X sends something (or 10 ms, for what the library's own thread
// took in meanwhile), then the events to the library's handler.
static void take_x_input(void)
{
    struct pollfd x = {ConnectionNumber(_xwin.display), POLLIN, 0};
    poll(&x, 1, 10);
    _xwin_handle_input();
}

static void follow_keys(BITMAP *buf, int paced)
{
    int column = 0, right = 0, left = 0;
    struct timespec tick;
    clock_gettime(CLOCK_MONOTONIC, &tick);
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
        if (paced)
            wait_tick(&tick);
        else
            take_x_input();
    }
}

static void sit_idle(BITMAP *buf)
{
    show(buf, 0);
    while (!leaving())
        pause_us(20000);
}

// The simplest replacement that leaves a whole file at every moment: a new
// file, then its name exchanged with the old one's and the old removed (a
// rename over the old file makes ext4 write the data out at once).
static void replace_with(const char *path, const char *temp, const char *bytes)
{
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes, SHOT_BYTES) != SHOT_BYTES || close(fd) != 0)
        exit(3);
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_EXCHANGE) == 0)
        unlink(temp);
    else if (rename(temp, path) != 0)
        exit(3);
}

static void write_shots(BITMAP *buf, const char *path)
{
    static char image[SHOT_BYTES], bytes[SHOT_BYTES];
    char temp[4096 + 8];
    snprintf(temp, sizeof temp, "%s.new", path);
    for (int i = 0; i < SHOT_BYTES; i++)
        image[i] = (char)(i * 7);
    show(buf, 0);
    struct timespec tick;
    clock_gettime(CLOCK_MONOTONIC, &tick);
    while (!leaving()) {
        wait_tick(&tick);
        memcpy(bytes, image, SHOT_BYTES);
        replace_with(path, temp, bytes);
    }
}

int main(void)
{
    const char *ending = getenv("BARE_START");
    char exe[4096];
    char shot[4096];
    char frame_shot[4096];

    if (allegro_init() != 0)
        return 1;
    get_executable_name(exe, sizeof exe);
    replace_filename(shot, exe, "quorl/screen001.bmp", sizeof shot);
    replace_filename(frame_shot, exe, "quorl/screen002.bmp", sizeof frame_shot);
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
    if (!ending) {
        while (!leaving()) {
        }
        return 0;
    }
    if (strcmp(ending, "idle-sound") == 0 || strcmp(ending, "shots") == 0)
        install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL);
    if (strcmp(ending, "keys") == 0 || strcmp(ending, "keys60") == 0)
        follow_keys(buf, strcmp(ending, "keys60") == 0);
    else if (strcmp(ending, "shots") == 0)
        write_shots(buf, frame_shot);
    else
        sit_idle(buf);
    return 0;
}
END_OF_MAIN()
