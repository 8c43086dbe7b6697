// The data folder beside the program file.
#include "sys_path.h"

#include <allegro.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char data_dir[SYS_PATH_SIZE];

// Without a system driver that knows it (SYSTEM_NONE), Allegro answers "./",
// which would make the data folder follow the working directory.
void sys_find_data_dir(void)
{
    char exe[SYS_PATH_SIZE];
    get_executable_name(exe, sizeof exe);
    if (exe[0] != '/') {
        char link[sizeof exe];
        ssize_t n = readlink("/proc/self/exe", link, sizeof link - 1);
        if (n > 0) {
            link[n] = 0;
            memcpy(exe, link, n + 1);
        }
    }
    replace_filename(data_dir, exe, "quorl/", sizeof data_dir);
}

void sys_set_data_dir(const char *dir)
{
    size_t n = strlen(dir);
    snprintf(data_dir, sizeof data_dir, "%s%s", dir, n && dir[n - 1] == '/' ? "" : "/");
}

void sys_data_path(char *out, int size, const char *name)
{
    snprintf(out, size, "%s%s", data_dir, name);
}
