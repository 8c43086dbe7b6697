// Preloaded into the editor by the settings test: counts its calls of
// play_sample, one byte each appended to $PLAY_PROBE_OUT, then plays. Without
// a sound device nothing can be heard whether or not the editor turned its
// sound off; only its calls show which way the sound check went.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

struct SAMPLE;
typedef int (*play_fn)(const SAMPLE *, int, int, int, int);

extern "C" int play_sample(const SAMPLE *spl, int vol, int pan, int freq, int loop)
{
    static play_fn real = (play_fn)dlsym(RTLD_NEXT, "play_sample");
    const char *out = getenv("PLAY_PROBE_OUT");
    int fd = out ? open(out, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
    if (fd >= 0) {
        if (write(fd, "p", 1) != 1) {
        }
        close(fd);
    }
    return real ? real(spl, vol, pan, freq, loop) : -1;
}
