// The level set. A number is worked on as the digits it is written in, so
// a run of any length steps without overflow and keeps its zeros.
#include "level_set.h"

#include <stdio.h>
#include <string.h>

#include "document.h"
#include "history.h"
#include "level.h"
#include "message.h"
#include "options.h"
#include "recovery.h"
#include "sys_file.h"
#include "sys_path.h"

#define CONFIRM_MS 3000 // how long a warning of unsaved edits waits for the key again
#define WHY_SIZE 200

static int asked_step; // the key that last warned of unsaved edits, 0: none
static long long asked_at;

static int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The run's digits one higher: run has room for one more digit before it;
// returns where the number starts now.
static char *count_up(char *run, size_t *width)
{
    size_t i = *width;
    while (i > 0 && run[i - 1] == '9')
        run[--i] = '0';
    if (i > 0) {
        run[i - 1]++;
        return run;
    }
    run[-1] = '1';
    ++*width;
    return run - 1;
}

// The run's digits one lower, NULL for a run of zeros; without the zeros in
// front unless keep_width or the run began with one.
static char *count_down(char *run, size_t *width, int keep_width)
{
    size_t i = *width;
    while (i > 0 && run[i - 1] == '0')
        i--;
    if (i == 0)
        return NULL;
    int padded = keep_width || run[0] == '0';
    run[i - 1]--;
    memset(run + i, '9', *width - i);
    while (!padded && *width > 1 && run[0] == '0') {
        run++;
        --*width;
    }
    return run;
}

int level_in_set(const char *path, int step, int keep_width, char *out, size_t size)
{
    const char *name = sys_file_name_of(path);
    size_t len = strlen(name), end = len;
    while (end > 0 && !is_digit(name[end - 1]))
        end--;
    if (end == 0)
        return SET_NO_NUMBER;
    size_t start = end;
    while (start > 0 && is_digit(name[start - 1]))
        start--;
    size_t width = end - start;
    if (width > LEVEL_NAME_MAX)
        return SET_TOO_LONG;
    char digits[LEVEL_NAME_MAX + 2];
    memcpy(digits + 1, name + start, width);
    char *run = step > 0 ? count_up(digits + 1, &width) : count_down(digits + 1, &width, keep_width);
    if (!run)
        return SET_NONE_BEFORE;
    size_t folder = (size_t)(name - path), name_len = start + width + (len - end);
    if (name_len > LEVEL_NAME_MAX || folder + name_len > LEVEL_PATH_MAX || folder + name_len >= size)
        return SET_TOO_LONG;
    memcpy(out, path, folder + start);
    memcpy(out + folder + start, run, width);
    memcpy(out + folder + start + width, name + end, len - end + 1);
    return SET_NAMED;
}

int level_beside(const char *path, int step, char *out, size_t size)
{
    int named = level_in_set(path, step, 1, out, size);
    char plain[SYS_PATH_SIZE];
    if (named == SET_NAMED && step < 0 &&
        level_in_set(path, step, 0, plain, sizeof plain) == SET_NAMED && strcmp(plain, out) != 0 &&
        !sys_name_taken(out) && sys_name_taken(plain))
        snprintf(out, size, "%s", plain);
    return named;
}

// ---------------------------------------------------------------- walking

// Why the level step away cannot be opened, said; 0 when path names it.
static int refused(int step, char *path, size_t size)
{
    const char *which = step > 0 ? "next" : "previous", *name = sys_file_name_of(FILENAME);
    switch (level_beside(FILENAME, step, path, size)) {
    case SET_NO_NUMBER:
        say("no %s level: %s has no number in its name", which, name);
        return 1;
    case SET_NONE_BEFORE:
        say("no level before %s", name);
        return 1;
    case SET_TOO_LONG:
        say("no %s level: the name after %s would be too long", which, name);
        return 1;
    }
    const char *fault = level_file_fault(path);
    if (fault)
        say("cannot open %s: %s", sys_file_name_of(path), fault);
    return fault != NULL;
}

// Whether this press is the second of the key within the wait; else it is
// a first.
static int pressed_again(int step, long long now_ms)
{
    int again = asked_step == step && now_ms - asked_at <= CONFIRM_MS;
    asked_step = again ? 0 : step;
    asked_at = now_ms;
    return again;
}

// The grid is emptied after the document is closed: closing keeps the
// grid left in its copy.
static void open_level(const char *path)
{
    close_document();
    set_level_file(path);
    empty_level_as_at_start();
    open_loaded_document();
    history_clear();
}

void walk_level_set(int step, long long now_ms)
{
    char path[SYS_PATH_SIZE], why[WHY_SIZE];
    if (refused(step, path, sizeof path))
        return;
    if (grid_modified() && !pressed_again(step, now_ms)) {
        say("unsaved edits: S saves them, %c again keeps them in the recovery copy",
            step > 0 ? ']' : '[');
        return;
    }
    asked_step = 0;
    if (!keep_edits_for_closing(why, sizeof why)) {
        say("not opened: %s", why);
        return;
    }
    open_level(path);
}
