// The data folders: quorl/ beside the program file, or the installed layout.
#include "sys_path.h"

#include <allegro.h>
#include <errno.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// The installed resource folder seen from the folder of the installed
// program; the build computes it from the install folders.
#ifndef SYS_RES_FROM_PROGRAM
#define SYS_RES_FROM_PROGRAM "../share/games/quorled"
#endif

static char res_dir[SYS_PATH_SIZE];
static char user_dir[SYS_PATH_SIZE];
static char home_dir[SYS_PATH_SIZE]; // without its last slash
static int has_home;
static int no_home_errno; // why there is no user folder when has_home is 0
static char relative_home[SYS_PATH_SIZE]; // a home folder of the user database that is no absolute path
static int installed;

static int is_dir(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Resolves the "." and ".." of an absolute path by their names, into a
// folder path that ends in a slash: the program's path comes from
// /proc/self/exe, which holds no links, so no name can mean another folder.
static void resolve_dir(char *out, size_t size, const char *path)
{
    snprintf(out, size, "/");
    while (*path) {
        while (*path == '/')
            path++;
        size_t n = strcspn(path, "/");
        size_t len = strlen(out);
        if (n == 2 && path[0] == '.' && path[1] == '.') {
            if (len > 1) {
                out[len - 1] = 0;
                *(strrchr(out, '/') + 1) = 0;
            }
        } else if (n > 0 && !(n == 1 && path[0] == '.'))
            snprintf(out + len, size - len, "%.*s/", (int)n, path);
        path += n;
    }
}

void sys_find_data_dir_for(const char *program, const char *home)
{
    char beside[SYS_PATH_SIZE];
    replace_filename(beside, program, "quorl/", sizeof beside);
    installed = !is_dir(beside);
    has_home = home && home[0];
    relative_home[0] = 0;
    if (has_home && home[0] != '/') {
        // it would name a folder below wherever the editor was started
        snprintf(relative_home, sizeof relative_home, "%s", home);
        has_home = 0;
    }
    if (!installed) {
        snprintf(res_dir, sizeof res_dir, "%s", beside);
        snprintf(user_dir, sizeof user_dir, "%s", beside);
        return;
    }
    char installed_res[SYS_PATH_SIZE];
    replace_filename(installed_res, program, SYS_RES_FROM_PROGRAM, sizeof installed_res);
    resolve_dir(res_dir, sizeof res_dir, installed_res);
    no_home_errno = ENOENT;
    if (has_home) {
        size_t n = strlen(home);
        while (n > 0 && home[n - 1] == '/')
            n--;
        snprintf(home_dir, sizeof home_dir, "%.*s", (int)n, home);
        // where freedesktop.org puts a program's own data
        int len = snprintf(user_dir, sizeof user_dir, "%.*s/.local/share/quorled/", (int)n, home);
        if (len < (int)sizeof user_dir)
            return;
        // cut, the folder would be another one, made in its place
        has_home = 0;
        no_home_errno = ENAMETOOLONG;
    }
    // no usable home: the editor stops at sys_make_data_dir, naming this folder
    snprintf(user_dir, sizeof user_dir, "~/.local/share/quorled/");
}

// Allegro's get_executable_name needs its system driver, which allegro_init
// starts only after it has read its settings; /proc/self/exe is what that
// driver reads on Linux, and it holds no links.
int sys_program_file(char *out, int size)
{
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    if (n <= 0 || n >= size - 1)
        return 0;
    out[n] = 0;
    return 1;
}

// Needs no Allegro, so it can run before allegro_init. Without /proc the
// program file is unknown and "./" stands for it, as Allegro answers without
// a system driver. The home folder comes from the user database, so nothing
// is taken from the environment.
void sys_find_data_dir(void)
{
    char exe[SYS_PATH_SIZE];
    if (!sys_program_file(exe, sizeof exe))
        snprintf(exe, sizeof exe, "./");
    struct passwd *pw = getpwuid(getuid());
    sys_find_data_dir_for(exe, pw ? pw->pw_dir : NULL);
}

void sys_set_data_dir(const char *dir)
{
    size_t n = strlen(dir);
    snprintf(res_dir, sizeof res_dir, "%s%s", dir, n && dir[n - 1] == '/' ? "" : "/");
    snprintf(user_dir, sizeof user_dir, "%s", res_dir);
    installed = 0;
}

int sys_installed(void)
{
    return installed;
}

// What makes folder path unsafe, as the words after its name, or NULL: a
// folder that another user owns or may write in lets that user put a file
// or a link in place of the level or a screenshot.
static const char *unsafe_folder(const char *path, char *why, int size)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return NULL; // made private by sys_make_data_dir, or refused there
    if (st.st_uid != getuid() && st.st_uid != 0)
        snprintf(why, size, "belongs to another user (uid %ld)", (long)st.st_uid);
    else if (st.st_mode & S_IWOTH)
        snprintf(why, size, "is writable by every user (mode %04o)", (unsigned)(st.st_mode & 07777));
    else if (st.st_mode & S_IWGRP)
        snprintf(why, size, "is writable by its group (mode %04o)", (unsigned)(st.st_mode & 07777));
    else
        return NULL;
    return why;
}

#define OTHERS_COULD "so other users could replace the level and the screenshots"

// As ssh's StrictModes: the home folder and every folder from it down to
// the user folder, each as it is found (links followed).
int sys_unsafe_data_dir(char *why, int size)
{
    if (!installed)
        return 0;
    if (relative_home[0]) {
        snprintf(why, size, "refusing the home folder \"%s\" of the user database: it is not an absolute path",
                 relative_home);
        return 1;
    }
    if (!has_home)
        return 0; // sys_make_data_dir says why there is no user folder
    for (const char *slash = user_dir + strlen(home_dir); slash; slash = strchr(slash + 1, '/')) {
        char path[SYS_PATH_SIZE];
        int n = (int)(slash - user_dir);
        if (n)
            snprintf(path, sizeof path, "%.*s", n, user_dir);
        else
            snprintf(path, sizeof path, "/");
        char reason[64];
        if (!unsafe_folder(path, reason, sizeof reason))
            continue;
        if (slash[1])
            snprintf(why, size, "refusing the user folder %s: the folder %s above it %s, %s", user_dir, path,
                     reason, OTHERS_COULD);
        else
            snprintf(why, size, "refusing the user folder %s: it %s, %s", user_dir, reason, OTHERS_COULD);
        return 1;
    }
    return 0;
}

// Private to the user, as freedesktop.org asks of folders it creates.
int sys_make_data_dir(void)
{
    if (!installed)
        return 0;
    if (!has_home) {
        errno = no_home_errno;
        return -1;
    }
    char path[SYS_PATH_SIZE];
    snprintf(path, sizeof path, "%s", user_dir);
    for (char *end = path + strlen(home_dir) + 1; (end = strchr(end, '/')); *end++ = '/') {
        *end = 0;
        if (mkdir(path, 0700) != 0 && !(errno == EEXIST && is_dir(path)))
            return -1;
    }
    return 0;
}

void sys_res_path(char *out, int size, const char *name)
{
    snprintf(out, size, "%s%s", res_dir, name);
}

void sys_data_path(char *out, int size, const char *name)
{
    snprintf(out, size, "%s%s", user_dir, name);
}

int sys_path_ends_in(const char *path, const char *ending)
{
    size_t n = strlen(path), k = strlen(ending);
    return n > k && strcasecmp(path + n - k, ending) == 0;
}

const char *sys_file_name_of(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void sys_folder_of(char *out, int size, const char *path)
{
    snprintf(out, size, "%s", path);
    char *slash = strrchr(out, '/');
    if (!slash)
        snprintf(out, size, ".");
    else if (slash == out)
        out[1] = 0;
    else
        *slash = 0;
}
