// Data folder: what was c:/quorl/ is the folder quorl/ beside the program.
#ifndef QUORLED_SYS_PATH_H
#define QUORLED_SYS_PATH_H

// Room for any path the programs build (PATH_MAX on Linux).
#define SYS_PATH_SIZE 4096

// Finds the data folder from the program file's own path.
void sys_find_data_dir(void);

// Uses another data folder (tests); dir ends without a slash or with one.
void sys_set_data_dir(const char *dir);

// Writes the full path of the data folder's file name into out.
void sys_data_path(char *out, int size, const char *name);

#endif
