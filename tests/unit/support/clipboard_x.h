// The base of the X clipboard's tests: the module open on an Xvfb of the
// test's own, and the other programs on it: one played by the test through
// its own connection, and xclip.
#ifndef QUORLED_TEST_CLIPBOARD_X_H
#define QUORLED_TEST_CLIPBOARD_X_H

#include <gtest/gtest.h>

#include <X11/Xlib.h> // after gtest: its None and Bool are Xlib's macros

#include <functional>
#include <string>

#include "private_x.h"
#include "sys_clipboard.h"

class ClipboardOnX : public ::testing::Test {
  protected:
    PrivateX x;
    Display *other = nullptr; // another program's connection, played by the test

    void SetUp() override
    {
        ASSERT_TRUE(have_program("Xvfb") && have_program("xclip"))
            << "Xvfb and xclip are needed: scripts/setup test";
        ASSERT_TRUE(x.start()) << "Xvfb did not start";
        ASSERT_TRUE(sys_clipboard_open(x.display.c_str()));
        other = XOpenDisplay(x.display.c_str());
        ASSERT_TRUE(other);
    }

    void TearDown() override
    {
        sys_clipboard_close();
        if (other)
            XCloseDisplay(other);
    }

    Atom atom(const char *name) { return XInternAtom(other, name, False); }

    Window owner() { return XGetSelectionOwner(other, atom("CLIPBOARD")); }

    // Takes the clipboard for a window of the test's connection, which never
    // reads its requests.
    void take_clipboard_and_stay_silent()
    {
        Window mute = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(other, atom("CLIPBOARD"), mute, CurrentTime);
        XSync(other, False);
    }

    // xclip -o of the target, run while pump answers for the module.
    Ran xclip_out(const char *target, const std::function<void()> &pump)
    {
        return run_pumping({"xclip", "-display", x.display, "-selection", "clipboard", "-o", "-t",
                            target},
                           "", pump);
    }

    // xclip -i offering text as target, once it owns the clipboard (pump
    // called while waiting); 0 when it took none within 5 s.
    pid_t offer_with_xclip(const std::string &text, const char *target,
                           const std::function<void()> &pump)
    {
        Window was = owner();
        int in = input_pipe(text);
        pid_t pid = start_program({"xclip", "-display", x.display, "-selection", "clipboard",
                                   "-i", "-quiet", "-t", target},
                                  in, -1);
        close(in);
        for (double until = now_seconds() + 5; now_seconds() < until; usleep(5000)) {
            pump();
            if (owner() != was)
                return pid;
        }
        end_program(pid);
        return 0;
    }
};

#endif
