// The one table of keys and mouse actions, and the three places made from it:
// the help F1 shows, quorled --help, and the README's tables. A row missing
// from one of them, cut short or out of its place, shows here.
#include "key_table.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "help.h"
#include "overlay.h"
#include "support/headless_allegro.h"

namespace {

struct Row {
    std::string keys, action;
    bool operator==(const Row &o) const { return keys == o.keys && action == o.action; }
};

std::ostream &operator<<(std::ostream &os, const Row &r)
{
    return os << "[" << r.keys << "] [" << r.action << "]";
}

std::vector<Row> table_rows(int section)
{
    std::vector<Row> rows;
    for (int i = 0; i < KEY_TABLE_ROWS; i++)
        if (KEY_TABLE[i].section == section)
            rows.push_back({KEY_TABLE[i].keys, KEY_TABLE[i].action});
    return rows;
}

std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The rows of the README's table whose head's first cell is `head`.
std::vector<Row> readme_rows(const std::string &head)
{
    std::ifstream in(QUORLED_SOURCE_DIR "/README.md");
    std::vector<Row> rows;
    std::string line;
    bool in_table = false;
    while (std::getline(in, line)) {
        if (line.rfind("| " + head + " |", 0) == 0) {
            in_table = true;
            std::getline(in, line); // |---|---|
            continue;
        }
        if (!in_table)
            continue;
        if (line.empty() || line[0] != '|')
            break;
        size_t bar = line.find('|', 1);
        rows.push_back({trim(line.substr(1, bar - 1)), trim(line.substr(bar + 1, line.size() - bar - 2))});
    }
    return rows;
}

TEST(KeyTable, TheReadmeTablesAreTheTable)
{
    EXPECT_EQ(readme_rows("Key"), table_rows(KEYS_KEYBOARD));
    EXPECT_EQ(readme_rows("Mouse"), table_rows(KEYS_MOUSE));
}

TEST(KeyTable, HelpPrintsEverySectionAndRowInOrderWithinEightyColumns)
{
    char *text = NULL;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    put_key_help(out);
    fclose(out);
    std::istringstream lines(text);
    free(text);
    std::vector<std::string> got, want;
    std::string line;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 80u) << line;
        got.push_back(line);
    }
    size_t keys_w = 0;
    for (int i = 0; i < KEY_TABLE_ROWS; i++)
        keys_w = std::max(keys_w, strlen(KEY_TABLE[i].keys));
    for (int section = 0; section < KEY_SECTIONS; section++) {
        want.push_back("");
        want.push_back(std::string(key_section_name(section)) + ":");
        for (const Row &r : table_rows(section))
            want.push_back("  " + r.keys + std::string(keys_w - r.keys.size() + 2, ' ') + r.action);
    }
    EXPECT_EQ(got, want);
}

// Whether text, drawn in the font in colour at some place, is there in b:
// every pixel of its glyphs, and none of its glyphs' gaps, in colour.
bool drawn_somewhere(BITMAP *b, const char *text, int colour)
{
    BITMAP *t = create_bitmap(text_length(font, text), text_height(font));
    clear_to_color(t, 0);
    textout_ex(t, font, text, 0, 0, 1, -1);
    bool found = false;
    for (int y = 0; y + t->h <= b->h && !found; y++)
        for (int x = 0; x + t->w <= b->w && !found; x++) {
            bool match = true;
            for (int j = 0; j < t->h && match; j++)
                for (int i = 0; i < t->w && match; i++)
                    match = (getpixel(b, x + i, y + j) == colour) == (getpixel(t, i, j) == 1);
            found = match;
        }
    destroy_bitmap(t);
    return found;
}

// Every row of the table is in the help whole, its keys and its action, on
// a panel inside the frame; F1 again takes it away.
TEST(KeyTable, TheHelpShowsEveryRowWhole)
{
    ASSERT_TRUE(start_allegro());
    struct frame_rect changes[OVERLAY_PARTS * 2];
    overlay_take_changes(changes);
    ASSERT_FALSE(help_shown());
    toggle_help();
    ASSERT_TRUE(help_shown());
    ASSERT_EQ(overlay_take_changes(changes), 1);
    const frame_rect &panel = changes[0];
    EXPECT_GE(panel.x, 0);
    EXPECT_GE(panel.y, 0);
    EXPECT_LE(panel.x + panel.w, 640);
    EXPECT_LE(panel.y + panel.h, 480);

    BITMAP *frame = create_bitmap(640, 480);
    clear_to_color(frame, makecol(255, 0, 255));
    overlay_paint(frame, 0, 0, 1, {0, 0, 640, 480});
    for (int i = 0; i < KEY_TABLE_ROWS; i++) {
        SCOPED_TRACE(KEY_TABLE[i].keys);
        EXPECT_TRUE(drawn_somewhere(frame, KEY_TABLE[i].keys, makecol(255, 240, 160)));
        EXPECT_TRUE(drawn_somewhere(frame, KEY_TABLE[i].action, makecol(240, 240, 255)));
    }
    destroy_bitmap(frame);

    toggle_help();
    EXPECT_FALSE(help_shown());
    EXPECT_EQ(overlay_take_changes(changes), 1);
    EXPECT_FALSE(overlay_meets({0, 0, 640, 480}));
}

} // namespace
