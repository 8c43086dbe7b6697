// The X clipboard for real, on an Xvfb of the test's own: xclip reads what
// the module offers and offers what the module takes; an owner that never
// answers and a requestor that goes away are met too.
#include "sys_clipboard.h"

#include <gtest/gtest.h>

#include <string>

#include "support/clipboard_x.h"
#include "sys_timer.h"

namespace {

const std::string GLYPH_ROWS = "\u2588\u2593 #\n@\u2591\u2592 \n";

class SysClipboard : public ClipboardOnX {
  protected:
    static void pump()
    {
        const char *text;
        long size;
        sys_clipboard_poll(sys_now_ms(), &text, &size);
    }

    // Polls on the real clock until an answer ends (or 5 s pass).
    static int answer(std::string *text)
    {
        for (double until = now_seconds() + 5; now_seconds() < until; usleep(2000)) {
            const char *t;
            long size;
            int got = sys_clipboard_poll(sys_now_ms(), &t, &size);
            if (got != SYS_CLIPBOARD_NOTHING) {
                text->assign(t, size);
                return got;
            }
        }
        return SYS_CLIPBOARD_NOTHING;
    }

    Ran xclip_out(const char *target) { return ClipboardOnX::xclip_out(target, pump); }
};

TEST_F(SysClipboard, OffersItsTextToOtherPrograms)
{
    EXPECT_EQ(sys_clipboard_ask(sys_now_ms()), SYS_CLIPBOARD_EMPTY) << "no owner yet";
    ASSERT_TRUE(sys_clipboard_offer(GLYPH_ROWS.data(), (long)GLYPH_ROWS.size()));
    EXPECT_EQ(sys_clipboard_ask(sys_now_ms()), SYS_CLIPBOARD_OURS);

    const struct {
        const char *target;
        bool given;
        std::string out;
    } cases[] = {
        {"UTF8_STRING", true, GLYPH_ROWS},
        {"text/plain;charset=utf-8", true, GLYPH_ROWS},
        {"TARGETS", true, "TARGETS\nUTF8_STRING\ntext/plain;charset=utf-8\n"},
        {"STRING", false, ""}, // Latin-1 has no block glyphs
        {"image/png", false, ""},
        {"TIMESTAMP", false, ""},
    };
    for (const auto &k : cases) {
        Ran r = xclip_out(k.target);
        ASSERT_TRUE(r.ended) << k.target << ": xclip got no answer";
        EXPECT_EQ(r.status == 0, k.given) << k.target;
        EXPECT_EQ(r.out, k.out) << k.target;
    }

    // A new offer replaces the text, still owned.
    ASSERT_TRUE(sys_clipboard_offer("#\n", 2));
    EXPECT_EQ(xclip_out("UTF8_STRING").out, "#\n");
}

// The module asks; another program's text comes by a later poll, and the
// module's own offer ended when that program took the clipboard.
TEST_F(SysClipboard, TakesTheTextAnotherProgramOffers)
{
    const struct {
        const char *target;
        std::string in;
        int answer;
        std::string text;
    } cases[] = {
        {"UTF8_STRING", "##\r\n\u2588\u2588\r\n", SYS_CLIPBOARD_TEXT, "##\r\n\u2588\u2588\r\n"},
        {"UTF8_STRING", "", SYS_CLIPBOARD_TEXT, ""},
        {"image/png", "\x89PNG", SYS_CLIPBOARD_NO_TEXT, ""},
    };
    for (const auto &k : cases) {
        ASSERT_TRUE(sys_clipboard_offer("@", 1));
        pid_t xclip = offer_with_xclip(k.in, k.target, pump);
        ASSERT_TRUE(xclip) << "xclip -i took no clipboard";
        EXPECT_EQ(sys_clipboard_ask(sys_now_ms()), SYS_CLIPBOARD_ASKED) << k.target;
        std::string text = "unchanged";
        EXPECT_EQ(answer(&text), k.answer) << k.target;
        EXPECT_EQ(text, k.text) << k.target;
        end_program(xclip);
    }
}

// An owner that takes the clipboard and never reads its requests: the ask
// ends SYS_CLIPBOARD_ANSWER_MS later by the clock it is given, and no call
// waits for the owner meanwhile.
TEST_F(SysClipboard, SilentOwnerEndsWithNoAnswer)
{
    take_clipboard_and_stay_silent();
    double started = now_seconds();
    const char *text;
    long size;
    const long long t0 = 5000;
    ASSERT_EQ(sys_clipboard_ask(t0), SYS_CLIPBOARD_ASKED);
    EXPECT_EQ(sys_clipboard_poll(t0 + 10, &text, &size), SYS_CLIPBOARD_NOTHING);
    EXPECT_EQ(sys_clipboard_ask(t0 + 500), SYS_CLIPBOARD_ASKED) << "the first ask runs on";
    EXPECT_EQ(sys_clipboard_poll(t0 + SYS_CLIPBOARD_ANSWER_MS - 1, &text, &size),
              SYS_CLIPBOARD_NOTHING);
    EXPECT_EQ(sys_clipboard_poll(t0 + SYS_CLIPBOARD_ANSWER_MS, &text, &size),
              SYS_CLIPBOARD_NO_ANSWER);
    EXPECT_EQ(sys_clipboard_poll(t0 + 5000, &text, &size), SYS_CLIPBOARD_NOTHING);
    EXPECT_LT(now_seconds() - started, SYS_CLIPBOARD_ANSWER_MS / 2000.0)
        << "a call waited for the owner";

    // The module answers others all the same.
    ASSERT_TRUE(sys_clipboard_offer("#", 1));
    EXPECT_EQ(xclip_out("UTF8_STRING").out, "#");
}

// A program that asks and closes its window before the answer: the answer
// fails in the X server, which must not end the program that offers.
TEST_F(SysClipboard, RequestorGoneBeforeTheAnswer)
{
    ASSERT_TRUE(sys_clipboard_offer("#", 1));
    for (int i = 0; i < 3; i++) {
        Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
        XConvertSelection(other, atom("CLIPBOARD"), atom("UTF8_STRING"), atom("P"), gone,
                          CurrentTime);
        XDestroyWindow(other, gone);
        XSync(other, False);
        pump();
    }
    EXPECT_EQ(xclip_out("UTF8_STRING").out, "#");
}

TEST(SysClipboardClosed, DoesNothingWithoutADisplay)
{
    EXPECT_FALSE(sys_clipboard_open(nullptr));
    EXPECT_FALSE(sys_clipboard_open("/nonexistent/quorled-test:0"));
    EXPECT_EQ(sys_clipboard_fd(), -1);
    EXPECT_FALSE(sys_clipboard_offer("#", 1));
    EXPECT_EQ(sys_clipboard_ask(0), SYS_CLIPBOARD_CLOSED);
    const char *text;
    long size;
    EXPECT_EQ(sys_clipboard_poll(0, &text, &size), SYS_CLIPBOARD_NOTHING);
    sys_clipboard_close();
}

} // namespace
