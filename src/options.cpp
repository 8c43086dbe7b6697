// The command line, parsed with getopt_long as GNU programs are: options and
// the operand in any order, "--" ending the options, long options shortened
// to any unique prefix. getopt's own messages are off: each mistake gets one
// line of ours, then the usage.
#include "options.h"

#include <errno.h>
#include <getopt.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "key_table.h"
#include "recovery.h" // LEVEL_NAME_MAX: a longer level name leaves its edits no place
#include "sys_file.h"
#include "sys_path.h"
#include "sys_report.h"

const char *LEVEL_ARG;
int SCALE_ARG;
enum screen_mode MODE_ARG = MODE_AS_CONFIGURED;

static const char USAGE[] =
    "Usage: quorled [OPTIONS] [LEVEL]\n"
    "Edit a level of Quorl: LEVEL, a level map file (made by the first S when\n"
    "it does not exist yet), or else level003.map in the editor's data folder.\n"
    "\n"
    "  --scale N      show every pixel as N x N (1 to 8; default: the largest\n"
    "                 that fits the screen)\n"
    "  --window       run in a window\n"
    "  --fullscreen   run full screen (F11 switches between the two)\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n";

enum { OPT_VERSION = 256, OPT_SCALE, OPT_WINDOW, OPT_FULLSCREEN };

static const struct option OPTIONS[] = {
    {"help", no_argument, NULL, 'h'},
    {"version", no_argument, NULL, OPT_VERSION},
    {"scale", required_argument, NULL, OPT_SCALE},
    {"window", no_argument, NULL, OPT_WINDOW},
    {"fullscreen", no_argument, NULL, OPT_FULLSCREEN},
    {NULL, 0, NULL, 0},
};

[[noreturn]] static void wrong(const char *fmt, const char *what)
{
    fprintf(stderr, "%s: ", SYS_PROGRAM);
    fprintf(stderr, fmt, what);
    fprintf(stderr, "\n%s", USAGE);
    exit(2);
}

static int parse_scale(const char *s)
{
    char *end;
    long n = strtol(s, &end, 10);
    if (end == s || *end || n < 1 || n > SCALE_MAX)
        wrong("--scale takes a whole number from 1 to 8, not '%s'", s);
    return (int)n;
}

// The name is cut after 80 bytes, at the start of a UTF-8 character.
[[noreturn]] static void refuse_level(const char *arg, const char *why)
{
    int shown = (int)strlen(arg);
    if (shown > 80) {
        shown = 80;
        while (shown > 0 && ((unsigned char)arg[shown] & 0xc0) == 0x80)
            shown--;
    }
    char line[300];
    snprintf(line, sizeof line, "cannot edit '%.*s%s': %s", shown, arg, arg[shown] ? "..." : "",
             why);
    wrong("%s", line);
}

const char *level_file_fault(const char *arg)
{
    static char why[120];
    const char *slash = strrchr(arg, '/');
    const char *last = slash ? slash + 1 : arg;
    if (!*last)
        return "a name that ends in '/' names a folder";
    if (strcmp(last, ".") == 0 || strcmp(last, "..") == 0)
        return "'.' and '..' name folders";
    if (strlen(last) > LEVEL_NAME_MAX) {
        snprintf(why, sizeof why,
                 "its name is too long for a recovery copy beside it (%zu bytes; %d at most)",
                 strlen(last), LEVEL_NAME_MAX);
        return why;
    }
    int err = sys_regular_or_new_error(arg);
    if (err == EISDIR)
        return "it is a folder";
    if (err == SYS_NOT_REGULAR)
        return "it is not a regular file";
    return err ? sys_file_error(err) : NULL;
}

static void take_operand(const char *arg)
{
    if (LEVEL_ARG)
        wrong("one level file at most: '%s' is a second", arg);
    if (!*arg)
        wrong("the level file's name is empty%s", "");
    if (strlen(arg) > LEVEL_PATH_MAX)
        wrong("the level file's path is too long: %.60s...", arg);
    const char *fault = level_file_fault(arg);
    if (fault)
        refuse_level(arg, fault);
    LEVEL_ARG = arg;
}

// getopt_long has just refused an option: a long one (optopt 0) or one
// given a value it takes none of (optopt its code) is the last argument
// taken; a short one is optopt itself.
[[noreturn]] static void unknown_option(const char *last)
{
    if (optopt >= OPT_VERSION)
        wrong("option '%s' takes no value", last);
    if (optopt) {
        char name[3] = {'-', (char)optopt, 0};
        wrong("unknown option '%s'", name);
    }
    wrong("unknown option '%s'", last);
}

void read_command_line(int argc, char **argv)
{
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":h", OPTIONS, NULL)) != -1) {
        switch (c) {
        case 'h':
            fputs(USAGE, stdout);
            put_key_help(stdout);
            exit(0);
        case OPT_VERSION:
            printf("quorled %s\n", QUORLED_VERSION);
            exit(0);
        case OPT_SCALE:
            SCALE_ARG = parse_scale(optarg);
            break;
        case OPT_WINDOW:
            MODE_ARG = MODE_WINDOW;
            break;
        case OPT_FULLSCREEN:
            MODE_ARG = MODE_FULLSCREEN;
            break;
        case ':':
            wrong("option '%s' needs a value", argv[optind - 1]);
        default:
            unknown_option(argv[optind - 1]);
        }
    }
    for (int i = optind; i < argc; i++)
        take_operand(argv[i]);
}
