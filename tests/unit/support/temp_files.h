// Temp folders and files of the tests' own under TMPDIR, so that parallel
// runs and sandboxes keep their files apart.
#ifndef QUORLED_TEST_TEMP_FILES_H
#define QUORLED_TEST_TEMP_FILES_H

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// TMPDIR when set, so that parallel runs and sandboxes keep their files apart.
inline std::string temp_root()
{
    const char *tmp = getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// A new empty folder quorled-TAG-XXXXXX; "" and a failure when none is made.
inline std::string make_temp_dir(const char *tag)
{
    std::string path = temp_root() + "/quorled-" + tag + "-XXXXXX";
    if (!mkdtemp(&path[0])) {
        ADD_FAILURE() << "mkdtemp " << path << ": " << strerror(errno);
        return "";
    }
    return path;
}

inline void remove_temp_dir(const std::string &dir)
{
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

// An empty file of the suite's own under temp_root(), for the library to
// write and the test to read back.
inline std::string new_temp_file(const char *tag)
{
    std::string path = temp_root() + "/quorled-" + tag + "-XXXXXX";
    int fd = mkstemp(&path[0]);
    EXPECT_GE(fd, 0) << path << ": " << strerror(errno);
    if (fd >= 0)
        close(fd);
    return path;
}

#endif
