/* Frame clock for the benchmark script (LD_PRELOAD into the editor). The
 * frame wait is the program's one sleep on its main thread, so its returns
 * mark frames; timing it from outside the process could not tell frames
 * apart. An editor that sleeps to each tick with clock_nanosleep gets a
 * stamp at each return; one that waits in ppoll (on its wake-ups and the X
 * connection, to the same tick) gets a record of each call, which the
 * script groups by the tick they wait for.
 *
 * FRAME_PROBE_OUT gets, as native int64: stamp count, absolute sleeps on other
 * threads, absolute sleeps called from outside the program file (the last two
 * must be 0 for the stamps to be frames), then three arrays of that count:
 * CLOCK_MONOTONIC ns at each return, at each call, and how late each wake-up
 * was against its deadline. Then the count of ppoll records and, for each,
 * CLOCK_MONOTONIC ns at its call, at its return, the deadline its timeout
 * names, and its result. A long frame gap is either the frame's own work
 * (call minus previous return) or the scheduler (lateness); these tell which.
 * Last, the count of copies to the screen and, for each, CLOCK_MONOTONIC ns
 * when it ended (its flush to the X server returned) and how long its blits
 * onto the screen bitmap and its flush took: the copy of one changed frame. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#define MAX_STAMPS (1 << 20) /* about 4.8 hours at 60 Hz; bss, touched as used */

typedef int (*nanosleep_fn)(clockid_t, int, const struct timespec *, struct timespec *);
typedef int (*ppoll_fn)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *);

static nanosleep_fn real_clock_nanosleep;
static ppoll_fn real_ppoll;
static int64_t polls[MAX_STAMPS][4];
static volatile int64_t poll_count;
static int64_t stamps[MAX_STAMPS];
static int64_t entered[MAX_STAMPS];
static int64_t lateness[MAX_STAMPS];
static int64_t copies[MAX_STAMPS][2];
static volatile int64_t copy_count;
static int64_t copy_busy; /* blits onto the screen since the last flush */
static int copy_depth;    /* a blit inside a blit counts once */
static const char *out_path;
static volatile int64_t stamp_count;
static volatile int64_t other_thread_calls;
static volatile int64_t foreign_caller_calls;
static pid_t main_pid;
static uintptr_t exe_lo, exe_hi;

static int find_exe(struct dl_phdr_info *info, size_t size, void *data)
{
    (void)size;
    (void)data;
    /* The first object listed is the program file itself. */
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) *ph = &info->dlpi_phdr[i];
        if (ph->p_type == PT_LOAD && (ph->p_flags & PF_X)) {
            exe_lo = info->dlpi_addr + ph->p_vaddr;
            exe_hi = exe_lo + ph->p_memsz;
        }
    }
    return 1;
}

static void resolve(void)
{
    if (!real_clock_nanosleep)
        real_clock_nanosleep = (nanosleep_fn)dlsym(RTLD_NEXT, "clock_nanosleep");
    if (!real_ppoll)
        real_ppoll = (ppoll_fn)dlsym(RTLD_NEXT, "ppoll");
}

static int64_t now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

/* Only write(2) and open(2): this also runs from a signal handler. */
static void dump(void)
{
    if (!out_path || !*out_path)
        return;
    int fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    int64_t head[3];
    head[0] = stamp_count;
    head[1] = other_thread_calls;
    head[2] = foreign_caller_calls;
    size_t each = (size_t)head[0] * sizeof stamps[0];
    int64_t npolls = poll_count, ncopies = copy_count;
    const char *part[8] = {(const char *)head,     (const char *)stamps, (const char *)entered,
                           (const char *)lateness, (const char *)&npolls, (const char *)polls,
                           (const char *)&ncopies, (const char *)copies};
    size_t size[8] = {sizeof head, each, each, each, sizeof npolls,
                      (size_t)npolls * sizeof polls[0], sizeof ncopies,
                      (size_t)ncopies * sizeof copies[0]};
    for (int pass = 0; pass < 8; pass++) {
        const char *p = part[pass];
        size_t left = size[pass];
        while (left > 0) {
            ssize_t n = write(fd, p, left);
            if (n <= 0) {
                close(fd);
                return;
            }
            p += n;
            left -= (size_t)n;
        }
    }
    close(fd);
}

static void on_usr1(int sig)
{
    (void)sig;
    dump();
}

__attribute__((constructor)) static void probe_start(void)
{
    main_pid = getpid();
    out_path = getenv("FRAME_PROBE_OUT");
    resolve();
    dl_iterate_phdr(find_exe, NULL);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_usr1;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, NULL);
}

__attribute__((destructor)) static void probe_end(void)
{
    dump();
}

int clock_nanosleep(clockid_t clk, int flags, const struct timespec *req, struct timespec *rem)
{
    uintptr_t caller = (uintptr_t)__builtin_return_address(0);
    struct timespec call;
    clock_gettime(CLOCK_MONOTONIC, &call);
    resolve();
    int r = real_clock_nanosleep(clk, flags, req, rem);
    /* An interrupted sleep is retried by the caller: not a frame yet. */
    if (!(flags & TIMER_ABSTIME) || r != 0)
        return r;
    if ((pid_t)syscall(SYS_gettid) != main_pid) {
        other_thread_calls++;
        return r;
    }
    if (caller < exe_lo || caller >= exe_hi)
        foreign_caller_calls++;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t i = stamp_count;
    if (i < MAX_STAMPS) {
        stamps[i] = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
        entered[i] = (int64_t)call.tv_sec * 1000000000 + call.tv_nsec;
        lateness[i] = clk == CLOCK_MONOTONIC && req
                          ? stamps[i] - ((int64_t)req->tv_sec * 1000000000 + req->tv_nsec)
                          : 0;
        stamp_count = i + 1;
    }
    return r;
}

int ppoll(struct pollfd *fds, nfds_t n, const struct timespec *timeout, const sigset_t *mask)
{
    uintptr_t caller = (uintptr_t)__builtin_return_address(0);
    int64_t call = now_ns();
    resolve();
    int r = real_ppoll(fds, n, timeout, mask);
    if ((pid_t)syscall(SYS_gettid) != main_pid || caller < exe_lo || caller >= exe_hi)
        return r;
    int64_t i = poll_count;
    if (i < MAX_STAMPS) {
        polls[i][0] = call;
        polls[i][1] = now_ns();
        polls[i][2] = timeout ? call + (int64_t)timeout->tv_sec * 1000000000 + timeout->tv_nsec : -1;
        polls[i][3] = r;
        poll_count = i + 1;
    }
    return r;
}

/* The copy to the screen: Allegro's blits onto its screen bitmap and the X
 * driver's flush, as the editor's show_frame calls them. */
typedef void (*blit_fn)(void *, void *, int, int, int, int, int, int);
typedef void (*stretch_fn)(void *, void *, int, int, int, int, int, int, int, int);
typedef void (*flush_fn)(void);

static int on_main_thread(void)
{
    return (pid_t)syscall(SYS_gettid) == main_pid;
}

static int onto_screen(void *dest)
{
    void **screen = (void **)dlsym(RTLD_DEFAULT, "screen");
    return screen && dest == *screen && on_main_thread();
}

/* Around each blit: the outermost one onto the screen is timed. */
static int64_t copy_begins(void *dest)
{
    int64_t t = copy_depth == 0 && onto_screen(dest) ? now_ns() : 0;
    copy_depth++;
    return t;
}

static void copy_ends(int64_t began)
{
    copy_depth--;
    if (began)
        copy_busy += now_ns() - began;
}

void blit(void *src, void *dest, int sx, int sy, int dx, int dy, int w, int h)
{
    static blit_fn real;
    if (!real)
        real = (blit_fn)dlsym(RTLD_NEXT, "blit");
    int64_t began = copy_begins(dest);
    real(src, dest, sx, sy, dx, dy, w, h);
    copy_ends(began);
}

void stretch_blit(void *src, void *dest, int sx, int sy, int sw, int sh, int dx, int dy, int dw,
                  int dh)
{
    static stretch_fn real;
    if (!real)
        real = (stretch_fn)dlsym(RTLD_NEXT, "stretch_blit");
    int64_t began = copy_begins(dest);
    real(src, dest, sx, sy, sw, sh, dx, dy, dw, dh);
    copy_ends(began);
}

void _xwin_flush_buffers(void)
{
    static flush_fn real;
    if (!real)
        real = (flush_fn)dlsym(RTLD_NEXT, "_xwin_flush_buffers");
    int64_t t = now_ns();
    real();
    if (!on_main_thread() || copy_busy == 0)
        return; /* a flush with nothing copied is no frame's copy */
    int64_t end = now_ns(), i = copy_count;
    if (i < MAX_STAMPS) {
        copies[i][0] = end;
        copies[i][1] = copy_busy + (end - t);
        copy_count = i + 1;
    }
    copy_busy = 0;
}
