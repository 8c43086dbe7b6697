// An X server of a test's own (Xvfb), and other programs run against it
// while the test's code keeps answering them.
#ifndef QUORLED_TEST_PRIVATE_X_H
#define QUORLED_TEST_PRIVATE_X_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

inline double now_seconds()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Starts argv with stdin from in_fd (-1: /dev/null), stdout into out_fd (-1:
// /dev/null), stderr to /dev/null, and keep_fd left open. Returns its pid,
// -1 on failure.
inline pid_t start_program(const std::vector<std::string> &argv, int in_fd, int out_fd,
                           int keep_fd = -1)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM); // a test that dies leaves no server behind
    int null_fd = open("/dev/null", O_RDWR);
    dup2(in_fd >= 0 ? in_fd : null_fd, 0);
    dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    dup2(null_fd, 2);
    for (int fd = 3; fd < 256; fd++)
        if (fd != keep_fd)
            close(fd);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Ends a program started by start_program and waits for it.
inline void end_program(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A pipe whose write end a program reads as its input, already holding it.
inline int input_pipe(const std::string &input)
{
    int p[2];
    if (pipe(p) != 0)
        return -1;
    // Small inputs only: the pipe holds them before anyone reads.
    if (write(p[1], input.data(), input.size()) != (ssize_t)input.size()) {
        close(p[0]);
        close(p[1]);
        return -1;
    }
    close(p[1]);
    return p[0];
}

// What run_pumping saw of a program.
struct Ran {
    bool ended = false; // before the time was up (else it was killed)
    int status = -1;    // its exit status when it ended
    std::string out;    // its standard output
};

// Runs argv to its end with input on its stdin, calling pump every 5 ms
// while it runs, killing it after seconds.
inline Ran run_pumping(const std::vector<std::string> &argv, const std::string &input,
                       const std::function<void()> &pump, double seconds = 5)
{
    Ran ran;
    int out[2];
    if (pipe(out) != 0)
        return ran;
    int in = input_pipe(input);
    pid_t pid = start_program(argv, in, out[1]);
    close(in);
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    double until = now_seconds() + seconds;
    int wstatus = 0;
    while (!ran.ended && now_seconds() < until) {
        pump();
        struct pollfd p = {out[0], POLLIN, 0};
        poll(&p, 1, 5);
        char buf[4096];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0)
            ran.out.append(buf, n);
        ran.ended = waitpid(pid, &wstatus, WNOHANG) == pid;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        ran.out.append(buf, n);
    close(out[0]);
    if (ran.ended)
        ran.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    else
        end_program(pid);
    return ran;
}

// Whether a program of that name is on the PATH.
inline bool have_program(const char *name)
{
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// A private Xvfb: started by start(), ended with the object.
struct PrivateX {
    pid_t pid = -1;
    std::string display; // ":N"

    // Starts Xvfb on a display number it picks itself; false when it does not
    // come up within 10 s.
    bool start()
    {
        int p[2];
        if (pipe(p) != 0)
            return false;
        pid = start_program({"Xvfb", "-displayfd", std::to_string(p[1]), "-screen", "0",
                             "320x240x24", "-nolisten", "tcp"},
                            -1, -1, p[1]);
        close(p[1]);
        std::string number;
        double until = now_seconds() + 10;
        while (now_seconds() < until && number.find('\n') == std::string::npos) {
            struct pollfd q = {p[0], POLLIN, 0};
            if (poll(&q, 1, 100) <= 0)
                continue;
            char c;
            if (read(p[0], &c, 1) != 1)
                break;
            number += c;
        }
        close(p[0]);
        if (number.find('\n') == std::string::npos)
            return false;
        display = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    ~PrivateX() { end_program(pid); }
};

#endif
