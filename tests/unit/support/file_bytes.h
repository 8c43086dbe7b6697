// Whole files and what a stream writer puts out, as strings of bytes.
#ifndef QUORLED_TEST_FILE_BYTES_H
#define QUORLED_TEST_FILE_BYTES_H

#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// The file's bytes; "" when it cannot be opened.
inline std::string read_file(const std::string &path)
{
    std::string s;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

inline void write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path << ": " << strerror(errno);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()) << path;
    ASSERT_EQ(fclose(f), 0) << path;
}

// What a writer puts out, caught in memory; the writer must report success.
inline std::string written(int (*write)(FILE *))
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    EXPECT_TRUE(write(f));
    fclose(f);
    std::string s(buf, size);
    free(buf);
    return s;
}

#endif
