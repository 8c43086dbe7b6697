// The copy's keeper. Its state is under one lock, taken by the frame loop
// for a frame's look and by whichever thread leaves (a lost X connection
// leaves from Allegro's), and never held across an X call: the thread that
// lost the display holds the X lock, and the frame loop may wait for it
// there, but never while it holds this one. The copy's bytes are made from
// the rows published here, never from the live grid or its scratch globals.
//
// A name is claimed by creating it (SYS_FILE_NEW): two sessions that claim
// one name at once cannot both get it, and the loser takes the next. The
// writer thread holds the copy locked from before it has its name until it
// is removed, and through every replacement.
#include "recovery.h"

#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "sys_file.h"
#include "sys_lock.h"
#include "sys_report.h"
#include "sys_timer.h"
#include "sys_writer.h"

#define RECOVERY_WAIT_MS 1500
#define TOLD_SIZE 160

enum job_kind { NO_JOB, CLAIM, REPLACE, REMOVE };

struct copy_bytes {
    char bytes[LEVEL_FILE_BYTES];
    int size; // -1: not known
};

static pthread_mutex_t keeper = PTHREAD_MUTEX_INITIALIZER;
static int keeping;
static char level_path[SYS_PATH_SIZE];

static signed char published[LEVEL_ROWS][LEVEL_ROW_BYTES];
static int wanted;                // the grid differs from the file: a copy is wanted
static struct copy_bytes wanted_copy;

static int own;                   // this session's copy's number, 0: none
static struct copy_bytes written; // what it holds

static struct {
    int kind, n;
    struct copy_bytes copy;
} job; // handed to the writer, its outcome not yet taken in

static long long lags_since = -1; // since when the copy lags behind the grid
static long long failed_at = -1;  // when the last job failed
static int claim_again;           // a name was lost to another session: the next, at once
static int failing;               // a failure was told; a write that works ends it
static int skipped;               // a name the claim passed over (no copy there), 0: none
static int skipped_told;
static char told[TOLD_SIZE];      // words for the message line, "" once handed on
static char failure[TOLD_SIZE];   // the words of the last failure, told or not

static int taken_fd = -1, taken_n; // R's copy, taken but not yet adopted
static struct copy_bytes taken;

int copy_name(char *out, size_t size, const char *level, int n)
{
    char ending[sizeof COPY_ENDING + 4] = COPY_ENDING;
    if (n < 1 || n > COPIES_MAX)
        return 0;
    if (n > 1)
        snprintf(ending + strlen(COPY_ENDING), 5, ".%d", n);
    size_t len = strlen(level), more = strlen(ending);
    if (len + more >= size)
        return 0;
    memcpy(out, level, len);
    memcpy(out + len, ending, more + 1);
    return 1;
}

static const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static int name_of(int n, char *out)
{
    return copy_name(out, SYS_PATH_SIZE, level_path, n);
}

int recovery_due(long long now_ms, long long lags_since_ms)
{
    return lags_since_ms >= 0 && now_ms - lags_since_ms >= RECOVERY_WAIT_MS;
}

// ---------------------------------------------------------------- looking

void find_copies(struct copies *found)
{
    memset(found, 0, sizeof *found);
    long long newest_ns = 0;
    pthread_mutex_lock(&keeper);
    for (int n = 1; keeping && n <= COPIES_MAX; n++) {
        char path[SYS_PATH_SIZE];
        long long mtime = 0;
        if (n == own || !name_of(n, path))
            continue;
        int state = sys_lock_probe(path, &mtime);
        if (state == SYS_LOCK_HELD)
            found->elsewhere++;
        if (state != SYS_LOCK_FREE)
            continue;
        found->earlier++;
        if (!found->newest || mtime >= newest_ns) {
            found->newest = n;
            newest_ns = mtime;
        }
    }
    pthread_mutex_unlock(&keeper);
}

// ---------------------------------------------------------------- telling

// A failure's words for the message line: the file's last part for its path.
static void words_for_the_line(char *out, const char *path, const char *why)
{
    snprintf(out, TOLD_SIZE, "cannot keep the unsaved edits in %.40s: %.80s", base_name(path),
             why);
}

// A line on stderr, and its words for the frame loop's message line.
static void tell(const char *path, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void tell(const char *path, const char *fmt, ...)
{
    char rest[TOLD_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(rest, sizeof rest, fmt, ap);
    va_end(ap);
    sys_warn("cannot keep the unsaved edits in %s: %s", path, rest);
    words_for_the_line(told, path, rest);
}

static const char *what_is_there(const char *path)
{
    switch (sys_name_kind(path)) {
    case SYS_NAME_FOLDER:
        return "a folder is there";
    case SYS_NAME_LINK:
        return "a link is there";
    default:
        return "no regular file is there";
    }
}

// Once a document: the copy went past a name that holds no copy.
static void tell_skipped(void)
{
    char there[SYS_PATH_SIZE], used[SYS_PATH_SIZE];
    if (!skipped || skipped_told || !name_of(skipped, there) || !name_of(own, used))
        return;
    tell(there, "%s; they are kept in %s", what_is_there(there), base_name(used));
    skipped_told = 1;
}

// A write that failed (path: its copy's name) is told, unless the last one
// failed too; it is tried again at the next due time.
static void note_failure(const char *path, const char *why, long long now)
{
    failed_at = now;
    words_for_the_line(failure, path, why);
    if (failing)
        return;
    tell(path, "%s", why);
    failing = 1;
}

// ---------------------------------------------------------------- writing

static void hand(int kind, int n)
{
    char path[SYS_PATH_SIZE];
    if (!name_of(n, path)) { // the command line keeps level names short enough
        note_failure(level_path, sys_file_error(ENAMETOOLONG), sys_now_ms());
        return;
    }
    job.kind = kind;
    job.n = n;
    job.copy = wanted_copy;
    if (kind == REMOVE)
        sys_writer_put(path, NULL, 0, 0);
    else
        sys_writer_put(path, job.copy.bytes, (size_t)job.copy.size,
                       kind == CLAIM ? SYS_FILE_NEW : 0);
}

// The writer's outcome of the job handed, once it is done.
static void take_in(long long now)
{
    int err;
    if (job.kind == NO_JOB || !sys_writer_idle(&err))
        return;
    int kind = job.kind;
    job.kind = NO_JOB;
    if (err == ESTALE || (kind == REMOVE && !err)) { // gone: by this job, or another program
        own = 0;
        written.size = -1;
        claim_again = kind != REMOVE;
        return;
    }
    if (err == EEXIST && kind == CLAIM) { // another session took the name first
        claim_again = 1;
        return;
    }
    if (err && kind == REMOVE) { // nothing is lost: it goes at a later look
        failed_at = now;
        return;
    }
    char path[SYS_PATH_SIZE];
    if (err) {
        note_failure(name_of(job.n, path) ? path : level_path, sys_file_error(err), now);
        return;
    }
    own = job.n;
    written = job.copy;
    failing = 0;
    failed_at = -1;
    tell_skipped();
}

// The first name nothing has; notes the first one passed over that holds
// no copy (a folder, a link), which the claim then tells.
static int first_free_name(void)
{
    for (int n = 1; n <= COPIES_MAX; n++) {
        char path[SYS_PATH_SIZE];
        if (!name_of(n, path))
            return n; // too long: the claim says so
        int kind = sys_name_kind(path);
        if (kind == SYS_NAME_NONE)
            return n;
        if (kind != SYS_NAME_FILE && !skipped)
            skipped = n;
    }
    return 0;
}

static int copy_current(void)
{
    return own && written.size == wanted_copy.size &&
           memcmp(written.bytes, wanted_copy.bytes, (size_t)written.size) == 0;
}

static void hand_write(long long now)
{
    if (own) {
        hand(REPLACE, own);
        return;
    }
    int n = first_free_name();
    if (n) {
        hand(CLAIM, n);
        return;
    }
    char first[SYS_PATH_SIZE], why[TOLD_SIZE];
    name_of(1, first);
    snprintf(why, sizeof why, "every name up to %.60s.%d is taken", base_name(first), COPIES_MAX);
    note_failure(first, why, now);
}

// Hands the writer what the copy needs now, if anything; force: whatever
// the waits.
static void follow(long long now, int force)
{
    if (job.kind != NO_JOB)
        return;
    if (!force && failed_at >= 0 && !recovery_due(now, failed_at))
        return;
    if (!wanted || copy_current()) {
        lags_since = -1;
        if (!wanted && own)
            hand(REMOVE, own);
        return;
    }
    if (lags_since < 0)
        lags_since = now;
    if (force || claim_again || recovery_due(now, lags_since)) {
        claim_again = 0;
        hand_write(now);
    }
}

// The copy on disk is still this session's and holds what was written
// there; else it is written again (or under a new name when another
// program took its name).
static void check_own_copy(void)
{
    char path[SYS_PATH_SIZE];
    if (!own || !name_of(own, path))
        return;
    if (!sys_writer_holds(path)) {
        sys_writer_hold(-1);
        own = 0;
        written.size = -1;
        return;
    }
    char bytes[LEVEL_FILE_BYTES + 1];
    size_t got;
    if (sys_read_file(path, bytes, sizeof bytes, &got) != 0 || (int)got != written.size ||
        memcmp(bytes, written.bytes, got) != 0)
        written.size = -1;
}

// ---------------------------------------------------------------- the session

static void reset(void)
{
    own = 0;
    written.size = -1;
    wanted = 0;
    memset(published, 0, sizeof published);
    wanted_copy.size = grid_file_bytes(published, wanted_copy.bytes);
    job.kind = NO_JOB;
    lags_since = failed_at = -1;
    claim_again = failing = skipped = skipped_told = 0;
    told[0] = failure[0] = 0;
}

void recovery_open(const char *level)
{
    recovery_close();
    pthread_mutex_lock(&keeper);
    snprintf(level_path, sizeof level_path, "%s", level);
    reset();
    keeping = 1;
    pthread_mutex_unlock(&keeper);
}

void recovery_close(void)
{
    recovery_keep();
    recovery_release_taken();
    pthread_mutex_lock(&keeper);
    if (keeping)
        sys_writer_hold(-1);
    keeping = 0;
    reset();
    pthread_mutex_unlock(&keeper);
}

static int rows_differ(const signed char (*grid)[LEVEL_ROW_BYTES])
{
    for (int row = 0; row < LEVEL_ROWS; row++)
        if (memcmp(published[row], grid[row], LEVEL_COLS) != 0)
            return 1;
    return 0;
}

void recovery_publish(const signed char (*grid)[LEVEL_ROW_BYTES], int modified)
{
    pthread_mutex_lock(&keeper);
    if (keeping && (modified != wanted || rows_differ(grid))) {
        memcpy(published, grid, sizeof published);
        wanted = modified;
        wanted_copy.size = grid_file_bytes(published, wanted_copy.bytes);
    }
    pthread_mutex_unlock(&keeper);
}

int recovery_follow(long long now_ms, char *out, size_t size)
{
    pthread_mutex_lock(&keeper);
    int news = 0;
    if (keeping) {
        take_in(now_ms);
        follow(now_ms, 0);
        if (told[0]) {
            snprintf(out, size, "%s", told);
            told[0] = 0;
            news = 1;
        }
    }
    pthread_mutex_unlock(&keeper);
    return news;
}

void recovery_keep(void)
{
    pthread_mutex_lock(&keeper);
    if (keeping) {
        sys_writer_wait();
        take_in(-1);
        check_own_copy();
        // A claim that loses its name to another session tries the next.
        for (int tries = 0; tries <= COPIES_MAX; tries++) {
            follow(-1, 1);
            if (job.kind == NO_JOB)
                break;
            sys_writer_wait();
            take_in(-1);
            if (!claim_again)
                break;
        }
    }
    pthread_mutex_unlock(&keeper);
}

int recovery_kept(char *why, size_t size)
{
    pthread_mutex_lock(&keeper);
    int kept = !keeping || !wanted || copy_current();
    if (!kept) {
        snprintf(why, size, "%s", failure[0] ? failure : "cannot keep the unsaved edits");
        told[0] = 0;
    }
    pthread_mutex_unlock(&keeper);
    return kept;
}

// ---------------------------------------------------------------- R

// Reads the copy taken as it is on disk; -1 when it is not as this editor
// writes one (too long, unreadable): it is then written again once due.
static void read_taken(const char *path)
{
    char bytes[LEVEL_FILE_BYTES + 1];
    size_t got = 0;
    taken.size = -1;
    if (sys_read_file(path, bytes, sizeof bytes, &got) == 0 && got <= LEVEL_FILE_BYTES) {
        memcpy(taken.bytes, bytes, got);
        taken.size = (int)got;
    }
}

int recovery_take_newest(char *path, size_t size)
{
    recovery_release_taken();
    // Newest first; one another session took since the look is passed by.
    for (int tries = 0; tries < COPIES_MAX; tries++) {
        struct copies found;
        find_copies(&found);
        if (!found.newest)
            return 0;
        pthread_mutex_lock(&keeper);
        char name[SYS_PATH_SIZE];
        int fd = name_of(found.newest, name) ? sys_lock_take(name) : -1;
        if (fd >= 0) {
            read_taken(name);
            taken_fd = fd;
            taken_n = found.newest;
            snprintf(path, size, "%s", name);
        }
        pthread_mutex_unlock(&keeper);
        if (fd >= 0)
            return 1;
    }
    return 0;
}

void recovery_adopt_taken(void)
{
    pthread_mutex_lock(&keeper);
    if (taken_fd >= 0) {
        sys_writer_wait();
        take_in(-1);
        if (own) {
            hand(REMOVE, own);
            sys_writer_wait();
            take_in(-1);
        }
        sys_writer_hold(taken_fd);
        own = taken_n;
        written = taken;
        taken_fd = -1;
        lags_since = failed_at = -1;
        failing = 0;
    }
    pthread_mutex_unlock(&keeper);
}

void recovery_release_taken(void)
{
    pthread_mutex_lock(&keeper);
    sys_lock_release(taken_fd);
    taken_fd = -1;
    pthread_mutex_unlock(&keeper);
}

int recovery_own_number(void)
{
    pthread_mutex_lock(&keeper);
    int n = own;
    pthread_mutex_unlock(&keeper);
    return n;
}
