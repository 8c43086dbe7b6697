// quorlmap: the level file outside the editor. Renders, checks, prints,
// converts and compares levels with the editor's own reader, writer and
// drawing, under Allegro's SYSTEM_NONE: no display is needed.
#include <allegro.h>
#include <errno.h>
#include <getopt.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "display.h"
#include "level.h"
#include "level_check.h"
#include "level_formats.h"
#include "level_picture.h"
#include "level_text.h"
#include "sys_path.h"
#include "sys_report.h"

#define EXIT_FOUND 1 // check: a finding; diff: the grids differ
#define EXIT_USAGE 2 // a wrong option or argument, or a file that cannot be read or written

static const char USAGE[] =
    "usage: quorlmap render LEVEL OUT [--scale N] [--cursor C,R] [--frame]\n"
    "       quorlmap check [--fix] LEVEL...\n"
    "       quorlmap text LEVEL\n"
    "       quorlmap convert IN OUT\n"
    "       quorlmap diff A B [--picture OUT.png]\n"
    "       quorlmap --help\n";

static const char DETAILS[] =
    "\n"
    "  render   draw LEVEL as the editor does into OUT (.png or .bmp): the level\n"
    "           area; --cursor C,R adds the cursor marker on column C, row R;\n"
    "           --frame the whole 640 x 480 frame with the HUD (cursor 0,0 unless\n"
    "           --cursor says otherwise); --scale N (1 to 8) enlarges N times\n"
    "  check    FILE:LINE:COLUMN: for everything in which each map file differs\n"
    "           from the file the editor's S would write for the grid its L\n"
    "           reads; --fix rewrites such a file with the editor's safe save.\n"
    "           A LEVEL in another form (.txt, .csv, .tmx, .json) is checked to\n"
    "           read as a level: its reader's refusal is the finding; --fix\n"
    "           never rewrites it\n"
    "  text     print the grid L reads as 40 lines of 64 UTF-8 characters\n"
    "  convert  between .map, .txt (the text of text), .csv (block numbers),\n"
    "           .tmx and .json (Tiled's maps, with the tiles' PNGs beside them)\n"
    "           and, only to write, .png or .bmp (as render draws it); another\n"
    "           OUT ending is refused. A grid with a cell of no block type is\n"
    "           written to .map only from a map file (as the editor's S does)\n"
    "  diff     list each cell in which B differs from A; --picture writes B's\n"
    "           level area with the changed cells outlined\n"
    "\n"
    "Every command (render, check, text, convert's IN, diff) reads a LEVEL\n"
    "ending in .txt, .csv, .tmx or .json in that form, one ending in .png or\n"
    ".bmp not at all, and any other as a map file.\n"
    "Exit status: 0 ok (check: canonical; diff: equal), 1 check found something or\n"
    "diff found a difference, 2 a wrong argument or a file that cannot be read or\n"
    "written. Resources come from the editor's data folder: quorl/ beside the\n"
    "program, or else ../share/games/quorled/ relative to the program's folder.\n";

static const char *command = "";

// One line through the reporter, then the short usage.
static int usage_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static int usage_error(const char *fmt, ...)
{
    char why[SYS_PATH_SIZE + 100];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(why, sizeof why, fmt, ap);
    va_end(ap);
    sys_warn("%s%s%s", command, *command ? ": " : "", why);
    fputs(USAGE, stderr);
    return EXIT_USAGE;
}

static int print_usage(void)
{
    fputs(USAGE, stdout);
    fputs(DETAILS, stdout);
    return 0;
}

// ---------------------------------------------------------------- options

enum { OPT_HELP = 'h', OPT_SCALE = 's', OPT_CURSOR = 'c', OPT_FRAME = 'f', OPT_FIX = 'x',
       OPT_PICTURE = 'p' };

static const struct option OPTIONS[] = {
    {"help", no_argument, NULL, OPT_HELP},
    {"scale", required_argument, NULL, OPT_SCALE},
    {"cursor", required_argument, NULL, OPT_CURSOR},
    {"frame", no_argument, NULL, OPT_FRAME},
    {"fix", no_argument, NULL, OPT_FIX},
    {"picture", required_argument, NULL, OPT_PICTURE},
    {NULL, 0, NULL, 0},
};

struct settings {
    int help;
    int scale;          // render
    int cursor, column, row;
    int frame;
    int fix;            // check
    const char *picture; // diff
    char **arg;          // the operands, after the options are taken out
    int args;
};

// A whole number in [low, high], nothing else.
static int parse_number(const char *s, int low, int high, int *out)
{
    char *end;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (end == s || *end || errno || v < low || v > high)
        return 0;
    *out = (int)v;
    return 1;
}

static int parse_cursor(const char *s, struct settings *o)
{
    char column[16];
    const char *comma = strchr(s, ',');
    if (!comma || comma - s >= (long)sizeof column)
        return 0;
    memcpy(column, s, comma - s);
    column[comma - s] = 0;
    return parse_number(column, 0, LEVEL_COLS - 1, &o->column) &&
           parse_number(comma + 1, 0, LEVEL_ROWS - 1, &o->row);
}

// The command's own options: getopt_long refuses any other by its name,
// where one taken and refused afterwards would have swallowed its value.
static void command_options(const char *allowed, struct option *own)
{
    int n = 0;
    for (const struct option *p = OPTIONS; p->name; p++)
        if (strchr(allowed, p->val))
            own[n++] = *p;
    own[n] = {NULL, 0, NULL, 0};
}

// The options that `allowed` names (their letters); 0 after a usage message.
static int parse_options(int argc, char **argv, const char *allowed, struct settings *o)
{
    memset(o, 0, sizeof *o);
    o->scale = 1;
    struct option own[sizeof OPTIONS / sizeof *OPTIONS];
    command_options(allowed, own);
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":h", own, NULL)) != -1) {
        if (c == '?' && optopt) // a short one, perhaps inside a cluster
            return !usage_error("unknown option -%c", optopt);
        if (c == '?' || c == ':') {
            const char *what = argv[optind - 1];
            return !usage_error(c == ':' ? "%s needs a value" : "unknown option %s", what);
        }
        if (c == OPT_HELP)
            o->help = 1;
        else if (c == OPT_SCALE && !parse_number(optarg, 1, PICTURE_MAX_SCALE, &o->scale))
            return !usage_error("--scale wants a whole number from 1 to 8, not \"%s\"", optarg);
        else if (c == OPT_CURSOR && !(o->cursor = parse_cursor(optarg, o)))
            return !usage_error("--cursor wants C,R (column 0 to 63, row 0 to 39), not \"%s\"",
                                optarg);
        else if (c == OPT_FRAME)
            o->frame = 1;
        else if (c == OPT_FIX)
            o->fix = 1;
        else if (c == OPT_PICTURE)
            o->picture = optarg;
    }
    o->arg = argv + optind;
    o->args = argc - optind;
    return 1;
}

static int want_args(const struct settings *o, int low, int high)
{
    if (o->args < low)
        return !usage_error("%s", "missing argument");
    if (high >= 0 && o->args > high)
        return !usage_error("unexpected argument %s", o->arg[high]);
    return 1;
}

static int want_picture_path(const char *path)
{
    if (is_picture_path(path))
        return 1;
    return !usage_error("%s: the picture must end in .png or .bmp", path);
}

// ---------------------------------------------------------------- commands

static int render(const struct settings *o)
{
    if (!want_args(o, 2, 2) || !want_picture_path(o->arg[1]))
        return EXIT_USAGE;
    if (!read_level_file(o->arg[0]))
        return EXIT_USAGE;
    XPOS = o->cursor ? o->column : 0;
    YPOS = o->cursor ? o->row : 0;
    int flags = (o->cursor ? PICTURE_CURSOR : 0) | (o->frame ? PICTURE_FRAME : 0);
    return write_level_picture(o->arg[1], flags, o->scale) ? 0 : EXIT_USAGE;
}

static void print_findings(const char *path, const struct finding_list *list)
{
    char what[160];
    for (int i = 0; i < list->count; i++) {
        const struct finding *f = &list->item[i];
        describe_finding(f, what, sizeof what);
        printf("%s:%ld:%ld: %s\n", path, f->line, f->column, what);
    }
}

// Rewrites the grid just read as the editor's S saves it, stray cells empty.
static int fix_file(const char *path)
{
    empty_stray_cells();
    if (!write_map_file(path))
        return 0;
    printf("%s: fixed: rewritten as the editor saves it\n", path);
    return 1;
}

// A level in another form than the map file has no bytes of the editor's to
// check: it is checked to read as a level, its reader's refusal the finding.
// Returns 0 when it reads, EXIT_FOUND after the finding, EXIT_USAGE when it
// cannot be read (after a message). --fix never touches it.
static int check_other_form(const char *path)
{
    struct level_refusal refused;
    refused.why[0] = 0;
    if (read_level_or_refusal(path, &refused))
        return 0;
    if (!refused.why[0])
        return EXIT_USAGE;
    printf("%s:%ld:%ld: no level: %s\n", path, refused.line ? refused.line : 1,
           refused.column ? refused.column : 1, refused.why);
    return EXIT_FOUND;
}

// The findings of one map file, fixed when asked; its exit status.
static int check_map_file(const char *path, int fix, struct finding_list *list)
{
    int err = check_level_file(path, list);
    if (err) {
        if (err == ENOENT || err == ENOMEM) // load_level reports every other error itself
            sys_warn("cannot read %s: %s", path, file_error_text(err));
        return EXIT_USAGE;
    }
    print_findings(path, list);
    if (list->count == 0)
        return 0;
    if (fix && !fix_file(path))
        return EXIT_USAGE;
    return EXIT_FOUND;
}

static int check(const struct settings *o)
{
    if (!want_args(o, 1, -1))
        return EXIT_USAGE;
    int status = 0;
    struct finding_list list = {NULL, 0, 0};
    for (int i = 0; i < o->args; i++) {
        const char *path = o->arg[i];
        int got = is_map_path(path) ? check_map_file(path, o->fix, &list) : check_other_form(path);
        if (got > status)
            status = got;
    }
    free_findings(&list);
    return status;
}

static int text(const struct settings *o)
{
    if (!want_args(o, 1, 1) || !read_level_file(o->arg[0]))
        return EXIT_USAGE;
    if (!write_level_text(stdout) || fflush(stdout) != 0) {
        sys_warn("cannot write the standard output: %s", strerror(errno));
        return EXIT_USAGE;
    }
    return 0;
}

// A cell of no block type has no byte that the editor's save writes: it
// drops the cell and the rest of the row moves left, so a map file written
// from such a grid would read back as another level. From a map file that
// is the editor's own S (and check reports those cells); a grid from any
// other form is refused at its first such cell.
static int storable_in_map(const char *in)
{
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            if (LEVEL[r][c] < 0 || LEVEL[r][c] >= BLOCK_TYPES) {
                sys_warn("%s: row %d, column %d holds %d, no block type: a map file cannot keep "
                         "it in its place", in, r, c, LEVEL[r][c]);
                return 0;
            }
    return 1;
}

static int convert(const struct settings *o)
{
    if (!want_args(o, 2, 2))
        return EXIT_USAGE;
    const struct level_format *in = level_format_of(o->arg[0]);
    const struct level_format *out = level_format_of(o->arg[1]);
    if (in && !in->read)
        return usage_error("%s: cannot convert from this kind of file", o->arg[0]);
    if (!out || !out->write)
        return usage_error("%s: cannot convert to this kind of file", o->arg[1]);
    if (!read_level_file(o->arg[0]))
        return EXIT_USAGE;
    if (is_map_path(o->arg[1]) && !is_map_path(o->arg[0]) && !storable_in_map(o->arg[0]))
        return EXIT_USAGE;
    return out->write(o->arg[1]) ? 0 : EXIT_USAGE;
}

static signed char grid_a[LEVEL_ROWS][LEVEL_COLS];

static int list_changes(void)
{
    int changed = 0;
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            if (grid_a[r][c] != LEVEL[r][c]) {
                printf("row %d, column %d: %d -> %d\n", r, c, grid_a[r][c], LEVEL[r][c]);
                changed = 1;
            }
    return changed;
}

// B's level area with every changed cell outlined, drawn over the blocks.
static int write_change_picture(const char *path)
{
    if (!ready_picture(0))
        return 0;
    draw_picture(0);
    int color = makecol(255, 0, 255);
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            if (grid_a[r][c] != LEVEL[r][c])
                outline_cell(DBUF, c, r, color);
    return write_drawn_picture(path, 0, 1);
}

static int diff(const struct settings *o)
{
    if (!want_args(o, 2, 2) || (o->picture && !want_picture_path(o->picture)))
        return EXIT_USAGE;
    if (!read_level_file(o->arg[0]))
        return EXIT_USAGE;
    for (int r = 0; r < LEVEL_ROWS; r++)
        memcpy(grid_a[r], LEVEL[r], LEVEL_COLS);
    if (!read_level_file(o->arg[1]))
        return EXIT_USAGE;
    int changed = list_changes();
    if (o->picture && !write_change_picture(o->picture))
        return EXIT_USAGE;
    return changed ? EXIT_FOUND : 0;
}

// ---------------------------------------------------------------- main

struct command {
    const char *name;
    const char *options; // the OPTIONS letters it takes besides --help
    int (*run)(const struct settings *o);
};

static const struct command COMMANDS[] = {
    {"render", "hscf", render}, {"check", "hx", check}, {"text", "h", text},
    {"convert", "h", convert},  {"diff", "hp", diff},
};

// Drawing, loading and saving work without a display under SYSTEM_NONE.
static int start_library(void)
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        sys_warn("cannot start the library: %s", allegro_error);
        return 0;
    }
    set_color_depth(16);
    sys_find_data_dir();
    return 1;
}

int main(int argc, char **argv)
{
    SYS_PROGRAM = "quorlmap";
    if (argc < 2)
        return usage_error("%s", "no command given");
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)
        return print_usage();
    for (const struct command *c = COMMANDS; c < COMMANDS + sizeof COMMANDS / sizeof *c; c++) {
        if (strcmp(argv[1], c->name) != 0)
            continue;
        command = c->name;
        struct settings o;
        if (!parse_options(argc - 1, argv + 1, c->options, &o))
            return EXIT_USAGE;
        if (o.help)
            return print_usage();
        if (!start_library())
            return EXIT_USAGE;
        return c->run(&o);
    }
    return usage_error("unknown command %s", argv[1]);
}
