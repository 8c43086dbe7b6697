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

#include "check_report.h"
#include "display.h"
#include "input_ids.h"
#include "level.h"
#include "level_check.h"
#include "level_formats.h"
#include "level_input.h"
#include "level_picture.h"
#include "level_sheet.h"
#include "level_text.h"
#include "shown_name.h"
#include "sys_file.h"
#include "sys_path.h"
#include "sys_report.h"
#include "tiled.h"

#define EXIT_FOUND 1 // check: a finding; diff: the grids differ
#define EXIT_USAGE 2 // a wrong option or argument, or a file that cannot be read or written

static const char USAGE[] =
    "usage: quorlmap render LEVEL OUT [--scale N] [--cursor C,R] [--frame]\n"
    "       quorlmap check [--fix] [--format gnu|json|github] LEVEL...\n"
    "       quorlmap text LEVEL\n"
    "       quorlmap convert IN OUT | --to FORM [--out-dir DIR] FILE...\n"
    "       quorlmap diff A B [--picture OUT.png [--scale N]]\n"
    "       quorlmap sheet LEVEL... OUT.png [--columns N] [--scale N]\n"
    "       quorlmap --help | --version\n";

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
    "           never rewrites it. --format json prints one JSON array of\n"
    "           {file, line, column, message}, --format github one ::error\n"
    "           workflow command a finding (every name it prints escaped\n"
    "           as a command's file property, on standard error too); gnu\n"
    "           (the default) with more than one LEVEL ends with a count of\n"
    "           files on standard error\n"
    "  text     print the grid L reads as 40 lines of 64 UTF-8 characters\n"
    "  convert  between .map, .txt (the text of text; 0-6 also read for the\n"
    "           block types), .csv (block numbers), .tmx and .json (Tiled's\n"
    "           maps, with the tiles' PNGs beside them) and, only to write,\n"
    "           .png or .bmp (as render draws it); another OUT ending is\n"
    "           refused. A grid with a cell of no block type is written to\n"
    "           .map only from a map file (as the editor's S does).\n"
    "           convert --to FORM FILE... writes each FILE beside itself (or\n"
    "           into --out-dir DIR) with FORM's ending for its own. A run with\n"
    "           an output that is one of its inputs (by device and inode) is\n"
    "           refused before anything is written\n"
    "  diff     LINE:COLUMN: A's value -> B's for each cell in which B differs\n"
    "           from A, counted from 1 as check counts (line 1 is the file's\n"
    "           first); --picture writes B's level area with the changed cells\n"
    "           outlined, --scale N times as big as render draws it\n"
    "  sheet    the level areas of the LEVELs in one PNG, in the order given,\n"
    "           in rows of --columns N (by default the smallest N with N x N\n"
    "           at least the count of LEVELs), each as render draws it at\n"
    "           --scale N, 8 x N pixels apart, its file name under it; at most\n"
    "           1000 levels, 16384 pixels a side\n"
    "\n"
    "Every command (render, check, text, convert's IN, diff, sheet) reads a LEVEL\n"
    "ending in .txt, .csv, .tmx or .json in that form, one ending in .png or\n"
    ".bmp not at all, and any other as a map file; --from FORM (map, txt,\n"
    "csv, tmx, json) reads every LEVEL in FORM. A LEVEL of - is the standard\n"
    "input (a map file unless --from says otherwise), an OUT of - the standard\n"
    "output in the form --to FORM names (render: png, bmp; convert: also map,\n"
    "txt, csv, tmx, json).\n"
    "Exit status: 0 ok (check: canonical; diff: equal), 1 check found something or\n"
    "diff found a difference, 2 a wrong argument or a file that cannot be read or\n"
    "written. Resources come from the editor's data folder: quorl/ beside the\n"
    "program, or else ../share/games/quorled/ relative to the program's folder.\n";

static const char *command = "";

// One line through the reporter, then the short usage.
static int usage_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static int usage_error(const char *fmt, ...)
{
    char why[4 * SYS_PATH_SIZE]; // names shown with their control characters spelled out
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
       OPT_PICTURE = 'p', OPT_FROM = 'F', OPT_TO = 't', OPT_OUT_DIR = 'o', OPT_FORMAT = 'm',
       OPT_COLUMNS = 'n' };

static const struct option OPTIONS[] = {
    {"help", no_argument, NULL, OPT_HELP},
    {"scale", required_argument, NULL, OPT_SCALE},
    {"cursor", required_argument, NULL, OPT_CURSOR},
    {"frame", no_argument, NULL, OPT_FRAME},
    {"fix", no_argument, NULL, OPT_FIX},
    {"picture", required_argument, NULL, OPT_PICTURE},
    {"from", required_argument, NULL, OPT_FROM},
    {"to", required_argument, NULL, OPT_TO},
    {"out-dir", required_argument, NULL, OPT_OUT_DIR},
    {"format", required_argument, NULL, OPT_FORMAT},
    {"columns", required_argument, NULL, OPT_COLUMNS},
    {NULL, 0, NULL, 0},
};

struct settings {
    int help;
    int scale;          // render, diff --picture
    int cursor, column, row;
    int frame;
    int fix;            // check
    const char *picture; // diff
    const struct level_format *from, *to; // every LEVEL's form; OUT's (render, convert)
    const char *out_dir;                  // convert --to FORM FILE...
    enum report_format report;            // check
    int columns;                          // sheet; 0: sheet_columns_for the count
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

// --from, --to, --out-dir and --format; 0 after a usage message.
static int parse_stream_option(int c, const char *value, struct settings *o)
{
    const struct level_format *f = level_format_named(value);
    int report = report_format_named(value);
    if (c == OPT_FROM && !(f && f->read))
        return !usage_error("--from wants map, txt, csv, tmx or json, not \"%s\"", value);
    if (c == OPT_TO && !(f && f->write))
        return !usage_error("--to wants png, bmp, map, txt, csv, tmx or json, not \"%s\"", value);
    if (c == OPT_FORMAT && report < 0)
        return !usage_error("--format wants gnu, json or github, not \"%s\"", value);
    if (c == OPT_FROM)
        o->from = f;
    else if (c == OPT_TO)
        o->to = f;
    else if (c == OPT_OUT_DIR)
        o->out_dir = value;
    else if (c == OPT_FORMAT)
        o->report = (enum report_format)report;
    return 1;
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
        else if (c == OPT_COLUMNS && !parse_number(optarg, 1, SHEET_MAX_LEVELS, &o->columns))
            return !usage_error("--columns wants a whole number from 1 to %d, not \"%s\"", SHEET_MAX_LEVELS,
                                optarg);
        else if (!parse_stream_option(c, optarg, o))
            return 0;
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
        return !usage_error("unexpected argument %s", shown_name(o->arg[high]));
    return 1;
}

static int want_picture_path(const char *path)
{
    if (is_picture_path(path))
        return 1;
    return !usage_error("%s: the picture must end in .png or .bmp", shown_name(path));
}

// ---------------------------------------------------------------- commands

static int writes_tile_pictures(const struct level_format *to)
{
    return to->write == write_tmx_file || to->write == write_tiled_json_file;
}

// The input of the run (its index in in) that writing out in form to would
// write over, or -1; *written: the file of out's that is it. A tile picture
// replaces a link of its name, so its name itself is looked at.
static int input_under(const struct input_ids *ids, const char *out, const struct level_format *to,
                       char *written)
{
    snprintf(written, SYS_PATH_SIZE, "%s", out);
    int hit = input_named_by(ids, out, 1);
    for (int p = 0; hit < 0 && writes_tile_pictures(to) && p < TILED_PICTURES; p++)
        if (tiled_picture_path(out, p, written))
            hit = input_named_by(ids, written, 0);
    return hit;
}

// Refuses a run that would write over a file it reads, however the names
// are spelled (./lv.map, a symbolic or a hard link), before anything is
// written: each of the outputs in out, in form to, against each of the
// inputs in in. 0 after the line naming both.
static int writes_over_no_input(char *const *in, int inputs, char *const *out, int outputs,
                                const struct level_format *to)
{
    struct input_ids *ids = input_ids_of(in, inputs);
    if (!ids) {
        sys_warn("%s: %s", command, strerror(ENOMEM));
        return 0;
    }
    char written[SYS_PATH_SIZE];
    int hit = -1;
    for (int i = 0; hit < 0 && i < outputs; i++)
        hit = input_under(ids, out[i], to, written);
    free_input_ids(ids);
    if (hit >= 0)
        sys_warn("%s: %s would be written over %s, which this run reads", command, shown_name(written),
                 shown_name(in[hit]));
    return hit < 0;
}

// An OUT of - takes its form from --to, which is required there; a named
// OUT has its ending's, which --to may only repeat.
static const struct level_format *out_format(const struct settings *o, const char *out)
{
    if (!is_stdio_path(out)) {
        const struct level_format *f = level_format_of(out);
        if (o->to && f != o->to) {
            usage_error("%s: --to %s names another form than its ending", shown_name(out), o->to->ending + 1);
            return NULL;
        }
        return f ? f : level_format_named("map");
    }
    if (!o->to)
        usage_error("%s", "an OUT of - (the standard output) needs --to FORM");
    return o->to;
}

static int render(const struct settings *o)
{
    if (!want_args(o, 2, 2))
        return EXIT_USAGE;
    const char *out = o->arg[1];
    if (!is_stdio_path(out) && !want_picture_path(out))
        return EXIT_USAGE;
    const struct level_format *to = out_format(o, out);
    if (!to)
        return EXIT_USAGE;
    if (strcmp(to->ending, ".png") != 0 && strcmp(to->ending, ".bmp") != 0)
        return usage_error("--to %s: render draws png or bmp", to->ending + 1);
    if (!writes_over_no_input(o->arg, 1, o->arg + 1, 1, to) || !read_level_file(o->arg[0]))
        return EXIT_USAGE;
    XPOS = o->cursor ? o->column : 0;
    YPOS = o->cursor ? o->row : 0;
    int flags = (o->cursor ? PICTURE_CURSOR : 0) | (o->frame ? PICTURE_FRAME : 0);
    if (is_stdio_path(out))
        return put_level_stdout(to, flags, o->scale) ? 0 : EXIT_USAGE;
    return write_level_picture(out, flags, o->scale) ? 0 : EXIT_USAGE;
}

static void print_findings(const char *path, const struct finding_list *list)
{
    char what[160];
    for (int i = 0; i < list->count; i++) {
        const struct finding *f = &list->item[i];
        describe_finding(f, what, sizeof what);
        report_finding(path, f->line, f->column, what);
    }
}

// Rewrites the grid just read as the editor's S saves it, stray cells empty.
// The note goes among GNU lines; JSON and workflow commands keep standard
// output to themselves, so there it goes to standard error.
static int fix_file(const char *path)
{
    empty_stray_cells();
    if (!write_map_file(path))
        return 0;
    if (report_is_plain())
        printf("%s: fixed: rewritten as the editor saves it\n", shown_name(path));
    else
        sys_warn("%s: fixed: rewritten as the editor saves it", shown_name(path));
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
    if (read_level_file(path, &refused))
        return 0;
    if (!refused.why[0])
        return EXIT_USAGE;
    char what[sizeof refused.why + 16];
    snprintf(what, sizeof what, "no level: %s", refused.why);
    report_finding(path, refused.line ? refused.line : 1, refused.column ? refused.column : 1, what);
    return EXIT_FOUND;
}

// The findings of one map file, fixed when asked; its exit status. A LEVEL
// of - is read from a file in memory, the findings naming it "-".
static int check_map_file(const char *path, int fix, struct finding_list *list)
{
    const char *file = map_input_path(path);
    if (!file)
        return EXIT_USAGE;
    int err = check_level_file(file, list);
    if (err) {
        sys_warn("cannot read %s: %s", shown_name(path), sys_file_error_text(err));
        return EXIT_USAGE;
    }
    print_findings(path, list);
    if (list->count == 0)
        return 0;
    if (fix && !fix_file(path))
        return EXIT_USAGE;
    return EXIT_FOUND;
}

// For a CI log: how many files were checked and how many had findings. A
// run that could not read a file ends on that file's line instead.
static void count_files(const struct settings *o, int found, int status)
{
    if (o->report != REPORT_GNU || o->args < 2 || status == EXIT_USAGE)
        return;
    sys_warn("%d files checked, %d with findings%s", o->args, found,
             o->fix && found ? ", rewritten as the editor saves them" : "");
}

static int check(const struct settings *o)
{
    if (!want_args(o, 1, -1))
        return EXIT_USAGE;
    for (int i = 0; o->fix && i < o->args; i++)
        if (is_stdio_path(o->arg[i]))
            return usage_error("%s", "--fix cannot rewrite the standard input (-)");
    int status = 0, found = 0;
    struct finding_list list = {NULL, 0, 0};
    begin_report(o->report, stdout);
    for (int i = 0; i < o->args; i++) {
        const char *path = o->arg[i];
        int got = is_map_format(level_input_format(path)) ? check_map_file(path, o->fix, &list)
                                                          : check_other_form(path);
        found += got == EXIT_FOUND;
        if (got > status)
            status = got;
    }
    end_report();
    free_findings(&list);
    count_files(o, found, status);
    return status;
}

static int text(const struct settings *o)
{
    if (!want_args(o, 1, 1) || !read_level_file(o->arg[0]))
        return EXIT_USAGE;
    if (!put_level_text(stdout) || fflush(stdout) != 0) {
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
                         "it in its place", shown_name(in), r, c, LEVEL[r][c]);
                return 0;
            }
    return 1;
}

// One level from in to out (- : the standard output) in form to.
static int convert_one(const char *in, const char *out, const struct level_format *to)
{
    if (!read_level_file(in))
        return EXIT_USAGE;
    if (is_map_format(to) && !is_map_format(level_input_format(in)) && !storable_in_map(in))
        return EXIT_USAGE;
    if (is_stdio_path(out))
        return put_level_stdout(to, 0, 1) ? 0 : EXIT_USAGE;
    return to->write(out) ? 0 : EXIT_USAGE;
}

static const char *file_part(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Where convert --to writes in: in dir (when given) or beside in, under its
// name with to's ending in place of a level file's ending (or after any
// other). 0 after a message when that does not fit.
static int converted_name(const char *in, const char *dir, const struct level_format *to, char *out,
                          size_t size)
{
    const char *name = dir ? file_part(in) : in;
    const struct level_format *own = level_format_of(name);
    int stem = (int)(strlen(name) - (own ? strlen(own->ending) : 0));
    size_t d = dir ? strlen(dir) : 0;
    const char *sep = d && dir[d - 1] != '/' ? "/" : "";
    int n = snprintf(out, size, "%s%s%.*s%s", dir ? dir : "", sep, stem, name, to->ending);
    if (n >= 0 && (size_t)n < size)
        return 1;
    sys_warn("cannot convert %s: the name of its %s would be too long", shown_name(in), to->ending);
    return 0;
}

static int compare_names(const void *a, const void *b)
{
    return strcmp(*(char *const *)a, *(char *const *)b);
}

// Names the first two FILEs whose new name is taken; 1 after the message.
static int same_name(const struct settings *o, char **name, const char *taken)
{
    int first = -1;
    for (int i = 0; i < o->args; i++) {
        if (strcmp(name[i], taken) != 0)
            continue;
        if (first >= 0)
            return usage_error("%s and %s would both be written to %s", shown_name(o->arg[first]),
                               shown_name(o->arg[i]), shown_name(taken));
        first = i;
    }
    return 1;
}

// Every FILE's new name, before anything is written: a run that would write
// a file over itself, or two files to one name, is refused whole.
static char **converted_names(const struct settings *o)
{
    char **name = (char **)calloc((size_t)o->args, sizeof *name);
    char **sorted = (char **)calloc((size_t)o->args, sizeof *sorted);
    char path[SYS_PATH_SIZE];
    int ok = name && sorted;
    for (int i = 0; ok && i < o->args; i++) {
        if (is_stdio_path(o->arg[i]))
            ok = !usage_error("%s", "- has nothing to be written beside: convert - OUT");
        else if (!converted_name(o->arg[i], o->out_dir, o->to, path, sizeof path))
            ok = 0;
        else if (strcmp(path, o->arg[i]) == 0)
            ok = !usage_error("%s is %s already: it would be written over itself (--out-dir DIR)",
                              shown_name(o->arg[i]), o->to->ending);
        else if (!(name[i] = sorted[i] = strdup(path)))
            ok = !usage_error("%s", strerror(ENOMEM));
    }
    if (ok)
        qsort(sorted, (size_t)o->args, sizeof *sorted, compare_names);
    for (int i = 1; ok && i < o->args; i++)
        if (strcmp(sorted[i - 1], sorted[i]) == 0)
            ok = !same_name(o, name, sorted[i]);
    free(sorted);
    for (int i = 0; !ok && name && i < o->args; i++)
        free(name[i]);
    if (!ok) {
        free(name);
        return NULL;
    }
    return name;
}

// convert --to FORM FILE...: many levels in one process, which costs them
// one start of the program; on through the files after a failure, as check
// goes on, the worst status at the end.
static int convert_many(const struct settings *o)
{
    if (!want_args(o, 1, -1))
        return EXIT_USAGE;
    int err = o->out_dir ? sys_folder_error(o->out_dir) : 0;
    if (err) {
        sys_warn("cannot write into %s: %s", shown_name(o->out_dir), strerror(err));
        return EXIT_USAGE;
    }
    char **name = converted_names(o);
    if (!name)
        return EXIT_USAGE;
    int safe = writes_over_no_input(o->arg, o->args, name, o->args, o->to);
    int status = safe ? 0 : EXIT_USAGE;
    for (int i = 0; safe && i < o->args; i++) {
        int got = convert_one(o->arg[i], name[i], o->to);
        if (got > status)
            status = got;
    }
    for (int i = 0; i < o->args; i++)
        free(name[i]);
    free(name);
    return status;
}

// convert IN OUT, or with --to and operands other than IN - the many-file
// form.
static int convert(const struct settings *o)
{
    if (o->to && !(o->args == 2 && is_stdio_path(o->arg[1])))
        return convert_many(o);
    if (o->out_dir)
        return usage_error("%s", "--out-dir goes with convert --to FORM FILE...");
    if (!want_args(o, 2, 2))
        return EXIT_USAGE;
    const char *in = o->arg[0], *out = o->arg[1];
    if (!level_input_format(in)->read)
        return usage_error("%s: cannot convert from this kind of file", shown_name(in));
    const struct level_format *to = is_stdio_path(out) ? o->to : level_format_of(out);
    if (is_stdio_path(out) && !to)
        return usage_error("%s", "an OUT of - (the standard output) needs --to FORM");
    if (!to || !to->write)
        return usage_error("%s: cannot convert to this kind of file", shown_name(out));
    if (!writes_over_no_input(o->arg, 1, o->arg + 1, 1, to))
        return EXIT_USAGE;
    return convert_one(in, out, to);
}

static signed char grid_a[LEVEL_ROWS][LEVEL_COLS];

static int list_changes(void)
{
    int changed = 0;
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            if (grid_a[r][c] != LEVEL[r][c]) {
                printf("%d:%d: %d -> %d\n", r + 1, c + 1, grid_a[r][c], LEVEL[r][c]);
                changed = 1;
            }
    return changed;
}

// B's level area with every changed cell outlined, drawn over the blocks
// and then enlarged, so that an outline is scale pixels wide.
static int write_change_picture(const char *path, int scale)
{
    if (!ready_picture(0))
        return 0;
    draw_picture(0);
    int color = makecol(255, 0, 255);
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            if (grid_a[r][c] != LEVEL[r][c])
                outline_cell(DBUF, c, r, color);
    return write_picture(path, picture_bitmap(0, scale), SYS_FILE_FOLLOW);
}

static int diff(const struct settings *o)
{
    if (o->picture && is_stdio_path(o->picture))
        return usage_error("%s", "--picture cannot be -: the changes are listed on the standard output");
    if (!want_args(o, 2, 2) || (o->picture && !want_picture_path(o->picture)))
        return EXIT_USAGE;
    if (o->scale != 1 && !o->picture)
        return usage_error("%s", "--scale goes with --picture OUT");
    char *const picture[] = {(char *)o->picture};
    if (o->picture && !writes_over_no_input(o->arg, 2, picture, 1, level_format_of(o->picture)))
        return EXIT_USAGE;
    if (!read_level_file(o->arg[0]))
        return EXIT_USAGE;
    for (int r = 0; r < LEVEL_ROWS; r++)
        memcpy(grid_a[r], LEVEL[r], LEVEL_COLS);
    if (!read_level_file(o->arg[1]))
        return EXIT_USAGE;
    int changed = list_changes();
    if (o->picture && !write_change_picture(o->picture, o->scale))
        return EXIT_USAGE;
    return changed ? EXIT_FOUND : 0;
}

// sheet LEVEL... OUT.png: the bounds first, then whether OUT is one of the
// LEVELs, then every LEVEL read, before anything is drawn.
static int sheet(const struct settings *o)
{
    if (!want_args(o, 2, -1))
        return EXIT_USAGE;
    char *const *out = o->arg + o->args - 1;
    if (is_stdio_path(*out) || !sys_path_ends_in(*out, ".png"))
        return usage_error("%s: the sheet must be a file ending in .png", shown_name(*out));
    int count = o->args - 1;
    struct sheet_layout layout;
    char why[200];
    if (!lay_out_sheet(count, o->columns ? o->columns : sheet_columns_for(count), o->scale, &layout, why,
                       sizeof why)) {
        sys_warn("%s: %s", command, why);
        return EXIT_USAGE;
    }
    if (!writes_over_no_input(o->arg, count, out, 1, level_format_named("png")))
        return EXIT_USAGE;
    return write_level_sheet(*out, o->arg, &layout) ? 0 : EXIT_USAGE;
}

// ---------------------------------------------------------------- main

struct command {
    const char *name;
    const char *options; // the OPTIONS letters it takes besides --help
    int (*run)(const struct settings *o);
};

static const struct command COMMANDS[] = {
    {"render", "hscfFt", render}, {"check", "hxFm", check}, {"text", "hF", text},
    {"convert", "hFto", convert}, {"diff", "hpsF", diff}, {"sheet", "hsnF", sheet},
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
    if (strcmp(argv[1], "--version") == 0 || strcmp(argv[1], "-V") == 0)
        return printf("quorlmap %s\n", QUORLED_VERSION) < 0 || fflush(stdout) != 0 ? EXIT_USAGE : 0;
    for (const struct command *c = COMMANDS; c < COMMANDS + sizeof COMMANDS / sizeof *c; c++) {
        if (strcmp(argv[1], c->name) != 0)
            continue;
        command = c->name;
        struct settings o;
        if (!parse_options(argc - 1, argv + 1, c->options, &o))
            return EXIT_USAGE;
        if (o.help)
            return print_usage();
        read_levels_as(o.from);
        if (!start_library())
            return EXIT_USAGE;
        return c->run(&o);
    }
    return usage_error("unknown command %s", shown_name(argv[1]));
}
