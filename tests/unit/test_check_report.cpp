// check's findings in each form: JSON that a JSON parser reads back to the
// very names and messages (a byte that is no UTF-8 as U+FFFD), workflow
// commands that no name or message can end or forge, and GNU lines that stay
// one line each. A file name may hold any byte, a message a tileset's name.
#include "check_report.h"

#include <gtest/gtest.h>
#include <jansson.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "shown_name.h"

namespace {

struct Finding {
    std::string file;
    long line, column;
    std::string message;
};

// The whole report of the findings in format f.
std::string report(enum report_format f, const std::vector<Finding> &findings)
{
    char *text = NULL;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    begin_report(f, out);
    for (const Finding &k : findings)
        report_finding(k.file.c_str(), k.line, k.column, k.message.c_str());
    end_report();
    fclose(out);
    std::string s(text, size);
    free(text);
    show_names_as(NAME_PLAIN); // as every other test expects the names
    return s;
}

const std::string REPLACEMENT = "\xEF\xBF\xBD"; // U+FFFD

// The string a JSON value holds, NUL bytes and all; "" for no string.
std::string json_text(json_t *value)
{
    const char *s = json_string_value(value);
    return s ? std::string(s, json_string_length(value)) : "";
}

TEST(CheckReport, JsonReadsBackToTheSameNamesAndMessages)
{
    std::string controls;
    for (int c = 1; c < 0x20; c++)
        controls += (char)c;
    const std::string utf8 = "\xC3\xA2 \xE2\x82\xAC \xF0\x9F\x98\x80.map"; // 2, 3 and 4 bytes
    const std::string latin1 = "caf\xE9 \xFF\xC0\xAF.map"; // and an overlong '/'
    const struct {
        std::string file, message;
        std::string file_read, message_read; // as a JSON parser gives them back
    } cases[] = {
        {"level003.map", "row 2, column 5 holds 9", "level003.map", "row 2, column 5 holds 9"},
        {"quote\" back\\slash /.map", "\"quoted\" \\ and /", "quote\" back\\slash /.map",
         "\"quoted\" \\ and /"},
        {controls + "\x7F.map", "tab\there\nnext line", controls + "\x7F.map",
         "tab\there\nnext line"},
        {utf8, "\xC3\xA9", utf8, "\xC3\xA9"},
        {latin1, "tileset \"x\xFF\"",
         "caf" + REPLACEMENT + " " + REPLACEMENT + REPLACEMENT + REPLACEMENT + ".map",
         "tileset \"x" + REPLACEMENT + "\""},
    };
    const size_t n = sizeof cases / sizeof cases[0];
    std::vector<Finding> findings;
    for (size_t i = 0; i < n; i++)
        findings.push_back({cases[i].file, (long)i + 1, 40 - (long)i, cases[i].message});
    std::string text = report(REPORT_JSON, findings);

    json_error_t error;
    json_t *root = json_loads(text.c_str(), 0, &error);
    ASSERT_TRUE(root) << error.text << " at " << error.position << " of " << text;
    ASSERT_TRUE(json_is_array(root));
    ASSERT_EQ(json_array_size(root), n);
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        json_t *f = json_array_get(root, i);
        EXPECT_EQ(json_text(json_object_get(f, "file")), cases[i].file_read);
        EXPECT_EQ(json_integer_value(json_object_get(f, "line")), (json_int_t)i + 1);
        EXPECT_EQ(json_integer_value(json_object_get(f, "column")), (json_int_t)(40 - i));
        EXPECT_EQ(json_text(json_object_get(f, "message")), cases[i].message_read);
    }
    json_decref(root);

    EXPECT_EQ(report(REPORT_JSON, {}), "[]\n") << "no findings: an empty array";
}

TEST(CheckReport, EachFindingIsOneLineThatNoNameOrMessageCanBreak)
{
    // (format, file, message, the whole line)
    const struct {
        enum report_format format;
        const char *file, *message, *line;
    } cases[] = {
        {REPORT_GNU, "level003.map", "stray bytes", "level003.map:3:7: stray bytes\n"},
        {REPORT_GNU, "a\nb.map", "line\nfeed and \033[31m",
         "a\\nb.map:3:7: line\\nfeed and \\033[31m\n"},
        {REPORT_GITHUB, "level003.map", "stray bytes",
         "::error file=level003.map,line=3,col=7::stray bytes\n"},
        // A name's ',' and ':' would end its property, '%' start an escape.
        {REPORT_GITHUB, "we,ird: 100%.map", "50% of it",
         "::error file=we%2Cird%3A 100%25.map,line=3,col=7::50%25 of it\n"},
        // A line feed in either would start a command of its own.
        {REPORT_GITHUB, "a\n::set-output name=x::y\n.map", "tileset \"t\r\n::error::forged\"",
         "::error file=a%0A%3A%3Aset-output name=x%3A%3Ay%0A.map,line=3,col=7::"
         "tileset \"t\\r\\n::error::forged\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(report(c.format, {{c.file, 3, 7, c.message}}), c.line);
    }
}

// A message up to REPORT_MESSAGE_MAX is shown whole; a longer one may be
// cut, marked, and its line still ends where it should.
TEST(CheckReport, ALongMessageIsCutOnItsOneLine)
{
    std::string whole(REPORT_MESSAGE_MAX, 'x'), far_too_long(16 * REPORT_MESSAGE_MAX, 'x');
    for (enum report_format f : {REPORT_GNU, REPORT_GITHUB}) {
        SCOPED_TRACE(f);
        EXPECT_NE(report(f, {{"l.map", 1, 1, whole}}).find(whole + "\n"), std::string::npos);
        std::string line = report(f, {{"l.map", 1, 1, far_too_long}});
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_EQ(line.substr(line.size() - 5), "x...\n");
        EXPECT_LT(line.size(), far_too_long.size());
    }
}

} // namespace
