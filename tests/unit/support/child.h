// Running part of a test in a child process: as another user, under a
// file size limit, with signals of its own.
#ifndef QUORLED_TEST_CHILD_H
#define QUORLED_TEST_CHILD_H

#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

inline bool limit_file_size(long bytes)
{
    struct rlimit lim = {(rlim_t)bytes, (rlim_t)bytes};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
        return false;
    signal(SIGXFSZ, SIG_DFL);
    return true;
}

// The user and group that in_child takes (nobody on Debian).
#define OTHER_ID 65534

// Runs fn in a child process, so that what it changes (user, limits,
// signals) ends with it; with other_user, as OTHER_ID when the tests run as
// root, whom no permission bit stops (as the tests' own user otherwise).
// A size_limit caps the bytes a file may grow to (RLIMIT_FSIZE), with
// SIGXFSZ at its default, as a user's limit would leave it: a write past the
// limit must fail, not end the program. Returns what fn returns ("" for
// success, else what went wrong) or why the child failed.
inline std::string in_child(bool other_user, const std::function<std::string()> &fn,
                            long size_limit = 0)
{
    int out[2];
    if (pipe(out) != 0)
        return "pipe failed";
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        std::string r;
        if (other_user && geteuid() == 0 &&
            (setgroups(0, NULL) != 0 || setresgid(OTHER_ID, OTHER_ID, OTHER_ID) != 0 ||
             setresuid(OTHER_ID, OTHER_ID, OTHER_ID) != 0))
            r = "cannot become user " + std::to_string(OTHER_ID);
        else if (size_limit && !limit_file_size(size_limit))
            r = "setrlimit failed";
        else
            r = fn();
        if (write(out[1], r.data(), r.size()) < 0)
            _exit(2);
        _exit(0); // no test framework teardown in the child
    }
    close(out[1]);
    std::string r;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        r.append(buf, (size_t)n);
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return "fork failed";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child ended with status " + std::to_string(status) + ": " + r;
    return r;
}

// Hands a file to OTHER_ID when the tests run as root (their own otherwise).
inline void give_to_other(const std::string &path)
{
    if (geteuid() == 0) {
        EXPECT_EQ(lchown(path.c_str(), OTHER_ID, OTHER_ID), 0) << path;
    }
}

#endif
