// The three forms of check's findings. JSON strings are escaped by RFC 8259
// and workflow commands by GitHub's rules (actions/toolkit, command.ts):
// neither may be broken by a file name, which may hold any byte.
#include "check_report.h"

#include <string.h>

#include "shown_name.h"
#include "utf8.h"

static enum report_format format;
static FILE *out;
static int findings;

int report_format_named(const char *name)
{
    static const char *const NAMES[] = {"gnu", "json", "github"};
    for (int i = 0; i < 3; i++)
        if (strcmp(name, NAMES[i]) == 0)
            return i;
    return -1;
}

void begin_report(enum report_format f, FILE *to)
{
    format = f;
    out = to;
    show_names_as(f == REPORT_GITHUB ? NAME_GITHUB : NAME_PLAIN);
    findings = 0;
    if (format == REPORT_JSON)
        fputc('[', out);
}

// JSON holds only UTF-8: a byte that is none (a file name may hold it)
// becomes U+FFFD, as a decoder that replaces errors shows it.
static void put_json_string(const char *s)
{
    const char *end = s + strlen(s);
    fputc('"', out);
    while (s < end) {
        long code;
        int n = utf8_char(s, end, &code);
        if (n == 0) {
            fputs("\\ufffd", out);
            s++;
        } else if (code == '"' || code == '\\') {
            fprintf(out, "\\%c", (int)code);
            s++;
        } else if (code < 0x20) {
            fprintf(out, "\\u%04lx", code);
            s++;
        } else {
            fwrite(s, 1, (size_t)n, out);
            s += n;
        }
    }
    fputc('"', out);
}

// A command's message: '%', CR and LF would end or change the command (the
// message is visible text already, so only '%' is met).
static void put_github_message(const char *s)
{
    for (; *s; s++) {
        if (*s == '%' || *s == '\r' || *s == '\n')
            fprintf(out, "%%%02X", (unsigned char)*s);
        else
            fputc(*s, out);
    }
}

// A name or a reason can hold a file's content (a tileset's name in a TMX
// map): the GNU line and the workflow command show its control characters
// as the reporter does, so one finding stays one line.
void report_finding(const char *file, long line, long column, const char *message)
{
    char text[4 * REPORT_MESSAGE_MAX];
    if (format != REPORT_JSON)
        quote_name(text, sizeof text, message, NAME_PLAIN);
    switch (format) {
    case REPORT_GNU:
        fprintf(out, "%s:%ld:%ld: %s\n", shown_name(file), line, column, text);
        break;
    case REPORT_JSON:
        fputs(findings ? ",\n {\"file\": " : "\n {\"file\": ", out);
        put_json_string(file);
        fprintf(out, ", \"line\": %ld, \"column\": %ld, \"message\": ", line, column);
        put_json_string(message);
        fputc('}', out);
        break;
    case REPORT_GITHUB:
        fprintf(out, "::error file=%s,line=%ld,col=%ld::", shown_name(file), line, column);
        put_github_message(text);
        fputc('\n', out);
        break;
    }
    findings++;
}

void end_report(void)
{
    if (format == REPORT_JSON)
        fputs(findings ? "\n]\n" : "]\n", out);
}

int report_is_plain(void)
{
    return format == REPORT_GNU;
}
