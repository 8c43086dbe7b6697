// The document. The grid is compared with FILE_GRID, which load_level and
// save_level keep; the recovery copy holds the bytes S would write, so that
// R (or L of the copy itself) gives back the grid. A change waits 1.5 s in
// the grid before the copy takes it: an edit saved or undone within that
// time costs no write, and a kill or a power cut loses at most those 1.5 s
// and the write. The copy is written on the writer thread, synced, so a slow
// disk holds no frame up. A link planted where the copy goes is replaced,
// not written through: the copy is the editor's own file, not the user's.
#include "document.h"

#include <stdio.h>
#include <string.h>

#include "level.h"
#include "sys_file.h"
#include "sys_report.h"
#include "sys_timer.h"
#include "sys_writer.h"

#define RECOVERY_ENDING ".unsaved"
#define RECOVERY_WAIT_MS 1500

static char copy_path[SYS_PATH_SIZE + sizeof RECOVERY_ENDING];
static int earlier_copy; // left by an earlier session, not yet replaced or restored
static int copy_ours;    // this session wrote the copy (or is writing it)
static signed char written[sizeof LEVEL]; // the grid the copy holds, when ours
static long long lags_since = -1;         // when the copy began to lag behind the grid, or -1
static int warned;
static char title[SYS_PATH_SIZE + 80];

static int copy_exists(void)
{
    long size;
    return sys_regular_file_size(copy_path, &size) == 0;
}

void open_document(void)
{
    snprintf(copy_path, sizeof copy_path, "%s%s", FILENAME, RECOVERY_ENDING);
    earlier_copy = copy_exists();
    copy_ours = 0;
    lags_since = -1;
    warned = 0;
}

int grid_modified(void)
{
    for (int row = 0; row < LEVEL_ROWS; row++)
        if (memcmp(LEVEL[row], FILE_GRID[row], LEVEL_COLS) != 0)
            return 1;
    return 0;
}

static const char *level_name(void)
{
    const char *slash = strrchr(FILENAME, '/');
    return slash ? slash + 1 : FILENAME;
}

const char *document_title(void)
{
    snprintf(title, sizeof title, "Quorl Editor - %s%s%s", level_name(),
             grid_modified() ? " *" : "",
             earlier_copy ? " - unsaved edits found: R restores them" : "");
    return title;
}

int recovery_due(long long now_ms, long long lags_since_ms)
{
    return lags_since_ms >= 0 && now_ms - lags_since_ms >= RECOVERY_WAIT_MS;
}

static int copy_lags(void)
{
    return !copy_ours || memcmp(written, LEVEL, sizeof written) != 0;
}

static void write_copy(void)
{
    int size;
    const char *bytes = level_file_bytes(&size);
    sys_writer_put(copy_path, bytes, (size_t)size);
    memcpy(written, LEVEL, sizeof written);
    lags_since = -1;
    copy_ours = 1;
    earlier_copy = 0;
}

static void report_failure(void)
{
    int err = sys_writer_error();
    if (err && !warned) {
        sys_warn("cannot keep the unsaved edits in %s: %s", copy_path, sys_file_error(err));
        warned = 1;
    }
}

// The copy follows the grid; force: now, whatever the wait.
static void follow_grid(int force)
{
    if (!grid_modified()) {
        lags_since = -1;
        if (copy_ours)
            sys_writer_put(copy_path, NULL, 0);
        copy_ours = 0;
        return;
    }
    if (!copy_lags()) {
        lags_since = -1;
        return;
    }
    long long now = sys_now_ms();
    if (lags_since < 0)
        lags_since = now;
    if (force || recovery_due(now, lags_since))
        write_copy();
}

int update_document(void)
{
    static char shown[sizeof title];
    follow_grid(0);
    report_failure();
    if (strcmp(shown, document_title()) == 0)
        return 0;
    snprintf(shown, sizeof shown, "%s", title);
    return 1;
}

void keep_unsaved_edits(void)
{
    follow_grid(1);
    sys_writer_wait();
    report_failure();
}

// A restored copy is this session's from then on: an S, or an undo back to
// the file, removes it as it would a copy written here.
int restore_unsaved_edits(void)
{
    if (!copy_exists())
        return 0;
    read_level(copy_path);
    memcpy(written, LEVEL, sizeof written);
    copy_ours = 1;
    lags_since = -1;
    earlier_copy = 0;
    return 1;
}
