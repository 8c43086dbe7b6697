// What the fuzz targets share: ending the run on a fault, their temp folder,
// and files written into it. One target a binary, so the state is file-static.
#ifndef QUORLED_FUZZ_TARGET_H
#define QUORLED_FUZZ_TARGET_H

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

// The folder made by make_temp_dir.
static std::string temp_dir;

// Ends the run with what went wrong: libFuzzer keeps the input that did it.
static void fail(const char *what)
{
    fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    abort();
}

static void remove_temp_dir(void)
{
    std::error_code ec;
    std::filesystem::remove_all(temp_dir, ec);
}

// Makes temp_dir, TAG-XXXXXX under TMPDIR, else under /dev/shm, where an
// fsync costs nothing; it goes with all it holds when the run ends.
static void make_temp_dir(const char *tag)
{
    const char *base = getenv("TMPDIR");
    struct stat st;
    if (!base || !*base)
        base = stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/" + tag + "-XXXXXX";
    if (!mkdtemp(&tmpl[0]))
        fail("mkdtemp");
    temp_dir = tmpl;
    atexit(remove_temp_dir);
}

// Writes size bytes of data as the file at path.
static void write_file(const std::string &path, const void *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0)
        fail(("cannot write " + path).c_str());
}

#endif
