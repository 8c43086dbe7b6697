// The editor's command line: quorled [OPTIONS] [LEVEL]. Read before anything
// starts, so that --help, --version and a wrong option need no display.
#ifndef QUORLED_OPTIONS_H
#define QUORLED_OPTIONS_H

#include "sys_path.h"
#include "video.h"

extern const char *LEVEL_ARG;     // the level file named, or NULL: level003.map in the data folder
extern int SCALE_ARG;             // --scale N, or 0: the largest that fits the screen
extern enum screen_mode MODE_ARG; // --window or --fullscreen (the last given), else as configured

// Reads the options and the operand. --help and --version print on stdout
// and exit 0; anything wrong prints one line and the usage on stderr and
// exits 2, a LEVEL that could never be a level file too (a folder, FIFO or
// device, a name of a folder's form, one too long for its recovery copy).
void read_command_line(int argc, char **argv);

// The longest path a level file may have: room for its recovery copies'
// endings too, so that no copy's name is ever cut.
#define LEVEL_PATH_MAX (SYS_PATH_SIZE - 16)

// Why the file path names cannot be the level file, or NULL: the rule a
// LEVEL is held to, and every level opened later. It must be a regular file
// (a link to one) or nothing yet, have no name of a folder's form, and leave
// room beside it for its recovery copies.
const char *level_file_fault(const char *path);

#endif
