// Data folders: what was c:/quorl/ is the folder quorl/ beside the program;
// an installed program reads its resources from the installed data folder and
// keeps the files it writes and reads back in the user's own folder.
#ifndef QUORLED_SYS_PATH_H
#define QUORLED_SYS_PATH_H

// Room for any path the programs build (PATH_MAX on Linux).
#define SYS_PATH_SIZE 4096

// Writes the program file's path into out, from the kernel, not Allegro; 0 when unknown.
int sys_program_file(char *out, int size);

// Finds the data folders from the program file's path and the user database; no Allegro needed.
void sys_find_data_dir(void);

// Finds them as for the program file program and the home folder home (NULL: none).
void sys_find_data_dir_for(const char *program, const char *home);

// Uses dir for resources and written files alike (tests); dir may end in a slash.
void sys_set_data_dir(const char *dir);

// Whether the folders found are the installed layout (no quorl/ beside the program).
int sys_installed(void);

// Whether another user could change the files of the user folder (it or a folder from the
// home folder down to it is theirs or writable by others) or the home folder is no absolute
// path; writes the line that says so into why. 0 when safe, or not installed.
int sys_unsafe_data_dir(char *why, int size);

// Creates the user folder and its missing parents below home; 0, or -1 with errno.
int sys_make_data_dir(void);

// 1 when path ends in ending, without regard to case, and has more before it.
int sys_path_ends_in(const char *path, const char *ending);

// The name of the file path names, without its folders: what follows the last slash.
const char *sys_file_name_of(const char *path);

// Writes the folder that holds path into out: "." for a bare name, "/" at the root.
void sys_folder_of(char *out, int size, const char *path);

// Writes the full path of the resource file name into out.
void sys_res_path(char *out, int size, const char *name);

// Writes the full path of the written and read-back file name into out.
void sys_data_path(char *out, int size, const char *name);

#endif
