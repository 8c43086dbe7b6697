// The document. The grid is compared with FILE_GRID, which load_level and
// save_level keep; the recovery copy holds the bytes S would write, so that
// R (or L of the copy itself) gives back the grid. A change waits 1.5 s in
// the grid before the copy takes it: an edit saved or undone within that
// time costs no write, and a kill or a power cut loses at most those 1.5 s
// and the write. The copy is written on the writer thread, synced, so a slow
// disk holds no frame up.
//
// The level file is held by a shared lock for as long as it is open, so
// that a second editor on it can tell even while the first has no copy;
// S puts a new file in its place, and the lock moves to it with the save
// itself (the new file is locked before it has the name).
#include "document.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "level.h"
#include "message.h"
#include "shown_name.h"
#include "sys_file.h"
#include "sys_lock.h"
#include "sys_report.h"
#include "sys_timer.h"

#define NEWS_SIZE 160
#define PEEK_BYTES 8192 // enough of a level file to tell whether it holds anything

static int open_now;
static int level_lock = -1;
static struct copies found; // at the last look
static char title[SYS_PATH_SIZE + 80];

static const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static const char *level_name(void)
{
    return base_name(FILENAME);
}

int grid_modified(void)
{
    for (int row = 0; row < LEVEL_ROWS; row++)
        if (memcmp(LEVEL[row], FILE_GRID[row], LEVEL_COLS) != 0)
            return 1;
    return 0;
}

const char *document_title(void)
{
    snprintf(title, sizeof title, "Quorl Editor - %s%s%s", level_name(),
             grid_modified() ? " *" : "",
             found.earlier ? " - unsaved edits found: R restores them" : "");
    return title;
}

// ---------------------------------------------------------------- opening

// Whether the level file holds anything but spaces and line ends: what an
// S of the empty grid would lose.
static int file_holds_blocks(const char *path)
{
    static char bytes[PEEK_BYTES];
    size_t got;
    if (sys_read_file(path, bytes, sizeof bytes, &got) != 0)
        return 0;
    for (size_t i = 0; i < got && bytes[i] != 0x1A; i++)
        if (bytes[i] != ' ' && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != 0)
            return 1;
    return 0;
}

// Adds a part to the news, after a "; " when it holds one already.
static void add_news(char *news, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void add_news(char *news, const char *fmt, ...)
{
    size_t n = strlen(news);
    if (n && n + 2 < NEWS_SIZE) {
        memcpy(news + n, "; ", 3);
        n += 2;
    }
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(news + n, NEWS_SIZE - n, fmt, ap);
    va_end(ap);
}

// What became of the level file, the news's first part.
static void tell_file(char *news, int load)
{
    if (!load) {
        if (file_holds_blocks(FILENAME))
            add_news(news, "%s not loaded: L loads it", level_name());
        return;
    }
    load_level();
    if (!LOAD_ERROR)
        add_news(news, "loaded %s", level_name());
    else if (LOAD_ERROR == ENOENT)
        add_news(news, "new level %s: S creates it", level_name());
    else
        add_news(news, "cannot read %s: %s", level_name(), sys_file_error(LOAD_ERROR));
}

// The message on opening: what became of the level file, then what the
// user must not miss, shown until the first edit.
static void tell_opening(int load, int another_editor)
{
    char news[NEWS_SIZE] = "";
    tell_file(news, load);
    if (another_editor) {
        sys_warn("%s is open in another editor", FILENAME);
        add_news(news, "%s is open in another editor", level_name());
    }
    if (found.earlier == 1)
        add_news(news, "unsaved edits of an earlier session: R restores them");
    if (found.earlier > 1)
        add_news(news, "unsaved edits of earlier sessions: R restores the newest");
    if (another_editor || found.earlier)
        say_until_edit("%s", news);
    else if (news[0])
        say("%s", news);
}

static void open_with(int load)
{
    close_document();
    int shared;
    level_lock = sys_lock_share(FILENAME, &shared);
    recovery_open(FILENAME);
    find_copies(&found);
    open_now = 1;
    tell_opening(load, shared || found.elsewhere);
}

void open_document_keeping_grid(void)
{
    open_with(0);
}

void open_loaded_document(void)
{
    open_with(1);
}

void close_document(void)
{
    if (!open_now)
        return;
    publish_grid();
    recovery_close();
    sys_lock_release(level_lock);
    level_lock = -1;
    memset(&found, 0, sizeof found);
    open_now = 0;
}

// ---------------------------------------------------------------- the session

void publish_grid(void)
{
    if (open_now)
        recovery_publish(LEVEL, grid_modified());
}

void tend_recovery_copy(void)
{
    char told[NEWS_SIZE];
    publish_grid();
    if (recovery_follow(sys_now_ms(), told, sizeof told))
        say("%s", told);
}

int take_title_change(void)
{
    static char shown[sizeof title];
    if (strcmp(shown, document_title()) == 0)
        return 0;
    snprintf(shown, sizeof shown, "%s", title);
    return 1;
}

void keep_unsaved_edits(void)
{
    publish_grid();
    recovery_keep();
}

void keep_published_edits(void)
{
    recovery_keep();
}

int keep_edits_for_closing(char *why, size_t size)
{
    keep_unsaved_edits();
    return recovery_kept(why, size);
}

void save_document(void)
{
    int held = -1;
    save_level_held(&held);
    if (SAVE_ERROR) {
        say("%s", sys_last_warning()); // in the words of its line on stderr
        return;
    }
    if (held >= 0) { // else written in place: the lock held so far holds it
        sys_lock_release(level_lock);
        level_lock = held;
    } else if (level_lock < 0) {
        int shared;
        level_lock = sys_lock_share(FILENAME, &shared);
    }
    find_copies(&found);
    char copy[SYS_PATH_SIZE];
    if (found.earlier && copy_name(copy, sizeof copy, FILENAME, found.newest))
        say("saved %s; an earlier session's unsaved edits are still in %s: R restores them",
            level_name(), base_name(copy));
    else
        say("saved %s", level_name());
}

// A restored copy is this session's from then on: an S, or an undo back to
// the file, removes it as it would a copy written here.
int restore_unsaved_edits(void)
{
    char path[SYS_PATH_SIZE];
    if (!open_now || !recovery_take_newest(path, sizeof path))
        return 0;
    int err = read_map(path, NULL);
    if (err) {
        if (err != ENOENT) // as L says it; a copy gone since the look goes unsaid
            sys_warn("cannot read %s: %s", shown_name(path), sys_file_error(err));
        recovery_release_taken();
        return 0;
    }
    recovery_adopt_taken();
    find_copies(&found);
    say("restored the unsaved edits in %s", base_name(path));
    return 1;
}
