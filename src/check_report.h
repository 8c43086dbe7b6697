// quorlmap check's findings in the forms other tools read: GNU lines
// (FILE:LINE:COLUMN: message), one JSON array, or GitHub Actions workflow
// commands that annotate the lines of a pull request.
#ifndef QUORLED_CHECK_REPORT_H
#define QUORLED_CHECK_REPORT_H

#include <stdio.h>

enum report_format { REPORT_GNU, REPORT_JSON, REPORT_GITHUB };

// The longest message report_finding shows whole (a longer one is cut).
#define REPORT_MESSAGE_MAX 256

// The format called name ("gnu", "json", "github"), or -1.
int report_format_named(const char *name);

// Starts a report in format f on out; the JSON array opens. Names are shown
// from now on as f shows them (shown_name.h): as workflow commands' file
// properties on both streams for github, plainly for the others.
void begin_report(enum report_format f, FILE *out);

// One finding at line and column (from 1) of file.
void report_finding(const char *file, long line, long column, const char *message);

// Ends the report: the JSON array closes, so that even a run that stopped
// at a file it could not read leaves whole JSON.
void end_report(void);

// 1 when the report's lines are for people (GNU): a note such as --fix's
// may go among them; other formats keep their output to themselves.
int report_is_plain(void);

#endif
