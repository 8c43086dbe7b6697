// Allegro's settings: without a settings file named before allegro_init it
// looks for one beside the program, then in $ALLEGRO, in the home folder
// (allegro.cfg, .allegrorc) and in /etc, and takes the first it finds. A
// file named here is the only one it reads, even when it does not exist.
#include "sys_config.h"

#include <allegro.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "sys_file.h"
#include "sys_path.h"
#include "sys_report.h"

// A settings file holds a few dozen lines; the level file's bound is ample.
#define MAX_SETTINGS_BYTES 65536

static int beside_program(char *out, int size, const char *name)
{
    char exe[SYS_PATH_SIZE];
    if (!sys_program_file(exe, sizeof exe))
        return 0;
    char *slash = strrchr(exe, '/');
    if (!slash)
        return 0;
    slash[1] = 0;
    return snprintf(out, size, "%s%s", exe, name) < size;
}

// No user can write beside an installed program (/usr/games), so there the
// settings live with the level, in the user's own folder.
static int settings_file(char *out, int size)
{
    if (!sys_installed())
        return beside_program(out, size, "allegro.cfg");
    sys_data_path(out, size, "allegro.cfg");
    return out[0] == '/'; // without a home folder there is no user folder, only its name
}

// Allegro reads the whole file, twice (when named and again in
// allegro_init), and would wait for ever on a FIFO: it gets only a regular
// file of a settings file's size. A missing one is no settings.
static void check_settings_file(const char *path)
{
    long size;
    int err = sys_regular_file_size(path, &size);
    if (err == SYS_NOT_REGULAR || err == EISDIR)
        sys_fatal("cannot load settings file %s: it is not a regular file", path);
    if (err && err != ENOENT)
        sys_fatal("cannot load settings file %s: cannot read it: %s", path, strerror(err));
    if (!err && size > MAX_SETTINGS_BYTES)
        sys_fatal("cannot load settings file %s: it is bigger than the editor accepts (%d KiB at most)", path,
                  MAX_SETTINGS_BYTES >> 10);
}

void sys_use_own_config(void)
{
    char path[SYS_PATH_SIZE];
    // /dev/null: no settings at all, rather than someone else's.
    if (!settings_file(path, sizeof path))
        snprintf(path, sizeof path, "/dev/null");
    else
        check_settings_file(path);
    set_config_file(path);
}
