// The message line: how long a message lives, and where and how the screen
// shows it (an overlay part over the bottom of the level area).
#include "message.h"
#include "message_line.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "overlay.h"
#include "support/headless_allegro.h"
#include "sys_timer.h"

namespace {

// Ends whatever message a test left.
void no_message(void)
{
    say_until_input("x");
    message_user_acted();
    message_tick(sys_now_ms(), 0);
}

// Each case says one thing at t = 0 (ms from its say), then events in turn;
// after each, whether the text still shows and whether the tick reported a
// change (the screen's cue to draw the line again).
TEST(Message, EachKindLivesUntilItsEnd)
{
    enum { SAY, UNTIL_EDIT, UNTIL_INPUT };
    struct Event {
        long long at_ms;
        bool edit, input; // the grid changed in that frame; a key or button went down
        bool shows, changed;
    };
    const struct {
        const char *what;
        int kind;
        std::vector<Event> events;
    } cases[] = {
        {"say: 3 s, edits and input or not", SAY,
         {{0, false, false, true, true}, {1000, true, true, true, false},
          {2900, false, false, true, false}, {3100, false, false, false, true},
          {3200, false, false, false, false}}},
        {"until an edit: time alone does not end it", UNTIL_EDIT,
         {{0, false, false, true, true}, {10000, false, true, true, false},
          {10100, true, false, false, true}}},
        {"until input: the first key", UNTIL_INPUT,
         {{0, false, false, true, true}, {500, true, false, true, false},
          {600, false, true, false, true}}},
        {"until input: or 3 s", UNTIL_INPUT,
         {{0, false, false, true, true}, {3100, false, false, false, true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        no_message();
        long long t0 = sys_now_ms();
        if (c.kind == SAY)
            say("saved %s", "level003.map");
        else if (c.kind == UNTIL_EDIT)
            say_until_edit("saved %s", "level003.map");
        else
            say_until_input("saved %s", "level003.map");
        for (const Event &e : c.events) {
            SCOPED_TRACE("at " + std::to_string(e.at_ms) + " ms");
            if (e.input)
                message_user_acted();
            EXPECT_EQ(message_tick(t0 + e.at_ms, e.edit), e.changed);
            EXPECT_STREQ(message_text(), e.shows ? "saved level003.map" : "");
        }
    }
}

TEST(Message, ANewerMessageReplacesAnOlderAndTheSameTextOnlyLivesLonger)
{
    no_message();
    long long t0 = sys_now_ms();
    say_until_edit("unsaved edits of an earlier session");
    message_tick(t0, 0);
    say("nothing to undo");
    EXPECT_TRUE(message_tick(t0 + 10, 0));
    EXPECT_STREQ(message_text(), "nothing to undo");
    EXPECT_FALSE(message_tick(t0 + 20, 1)) << "an edit ended a timed message";
    // Z held with nothing to undo says so every frame: drawn once, and
    // shown 3 s after the last time.
    for (int f = 1; f <= 120; f++) {
        say("nothing to undo");
        EXPECT_FALSE(message_tick(sys_now_ms(), 0)) << "frame " << f;
    }
    long long last = sys_now_ms();
    EXPECT_FALSE(message_tick(last + 2900, 0));
    EXPECT_TRUE(message_tick(last + 3100, 0));
    EXPECT_STREQ(message_text(), "");
}

bool whole_utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
        if (!n || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; k++)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// A text too wide for the frame keeps its start and its end, where a
// failure's reason stands, and takes the whole width; no character is cut
// in two (the font has the Latin-1 letters, which UTF-8 writes in two bytes).
TEST(MessageLine, ALongTextKeepsItsStartAndItsEnd)
{
    ASSERT_TRUE(start_allegro());
    std::string dir(120, 'd'), accented;
    for (int i = 0; i < 60; i++)
        accented += "\xc3\xa9";
    const struct {
        std::string text, start, end;
    } cases[] = {
        {"saved level003.map", "saved level003.map", ""},
        {std::string(79, 'x'), std::string(79, 'x'), ""}, // 632 pixels: the most that fits
        {"cannot save /" + dir + "/level003.map: Permission denied", "cannot save /",
         "/level003.map: Permission denied"},
        {"cannot save /" + accented + "/x.map: No space left on device", "cannot save /\xc3\xa9",
         "\xc3\xa9/x.map: No space left on device"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string shown = message_line_text(c.text.c_str());
        EXPECT_LE(text_length(font, shown.c_str()), 632);
        EXPECT_TRUE(whole_utf8(shown)) << shown;
        EXPECT_EQ(shown.compare(0, c.start.size(), c.start), 0) << shown;
        if (c.end.empty()) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        EXPECT_GE(shown.size(), c.end.size());
        EXPECT_EQ(shown.compare(shown.size() - c.end.size(), c.end.size(), c.end), 0) << shown;
        EXPECT_NE(shown.find("..."), std::string::npos) << shown;
        EXPECT_GE(text_length(font, shown.c_str()), 632 - 8) << "room left unused: " << shown;
    }
}

// The line lies over the bottom left of the level area, never over the
// HUD, as wide as its text; and it goes with its message.
TEST(MessageLine, ShowsOverTheBottomOfTheLevelAreaAndGoesWithItsMessage)
{
    ASSERT_TRUE(start_allegro());
    struct frame_rect changes[OVERLAY_PARTS * 2];
    overlay_take_changes(changes);
    no_message();
    say("saved level003.map");
    message_tick(sys_now_ms(), 0);
    update_message_line();
    int n = overlay_take_changes(changes);
    ASSERT_EQ(n, 1);
    const frame_rect &band = changes[0];
    EXPECT_EQ(band.x, 0);
    EXPECT_EQ(band.y + band.h, 400) << "its last row is the level area's";
    EXPECT_GE(band.h, text_height(font));
    EXPECT_GE(band.w, text_length(font, "saved level003.map"));
    EXPECT_LT(band.w, 640 / 2) << "wider than its text";

    BITMAP *to = create_bitmap(640 * 2, 480 * 2);
    clear_to_color(to, makecol(255, 0, 255));
    overlay_paint(to, 0, 0, 2, {0, 0, 640, 480});
    int text = 0, ground = getpixel(to, 0, 2 * band.y);
    for (int y = 0; y < to->h; y++)
        for (int x = 0; x < to->w; x++) {
            int p = getpixel(to, x, y);
            bool inside = x < 2 * band.w && y >= 2 * band.y && y < 2 * (band.y + band.h);
            ASSERT_EQ(p == makecol(255, 0, 255), !inside) << x << "," << y;
            text += inside && p != ground;
            if (inside) {
                ASSERT_EQ(p, getpixel(to, x & ~1, y & ~1)) << "not whole pixels at 2x";
            }
        }
    EXPECT_GT(text, 4 * 18 * 10) << "the text is missing";
    destroy_bitmap(to);

    say("x");
    message_user_acted();
    message_tick(sys_now_ms() + 3100, 0);
    update_message_line();
    EXPECT_EQ(message_text()[0], 0);
    EXPECT_EQ(overlay_take_changes(changes), 1);
    EXPECT_FALSE(overlay_meets({0, 0, 640, 480})) << "the line stayed without its message";
}

} // namespace
