// Loading and saving a full level, next to plain stdio reads and writes of
// the same 2640 bytes in the same folder. save_level fsyncs the file and its
// folder on purpose, so BM_plain_write_fsync_2640 is its fair comparison.
#include "level.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

static std::string bench_dir;
static char plain_path[SYS_PATH_SIZE];
static char level_bytes[2640];

static void remove_bench_dir(void)
{
    remove(FILENAME);
    remove(plain_path);
    rmdir(bench_dir.c_str());
}

// A temp folder (TMPDIR, else /tmp) holding a saved level with all six block
// types and empty cells mixed, and a plain copy of its bytes.
static void setup_files(void)
{
    if (!bench_dir.empty())
        return;
    const char *base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/bench-level-XXXXXX";
    if (!mkdtemp(&tmpl[0])) {
        perror("mkdtemp");
        exit(1);
    }
    bench_dir = tmpl;
    atexit(remove_bench_dir);
    snprintf(FILENAME, sizeof FILENAME, "%s/level003.map", bench_dir.c_str());
    snprintf(plain_path, sizeof plain_path, "%s/plain.map", bench_dir.c_str());
    for (y = 0; y < LEVEL_ROWS; y++)
        for (x = 0; x < LEVEL_COLS; x++)
            LEVEL[y][x] = (signed char)((y * 5 + x * 3) % BLOCK_TYPES);
    save_level();
    FILE *f = fopen(FILENAME, "rb");
    if (!f || fread(level_bytes, 1, sizeof level_bytes, f) != sizeof level_bytes) {
        fprintf(stderr, "bench_level: saved level is not 2640 bytes\n");
        exit(1);
    }
    fclose(f);
    f = fopen(plain_path, "wb");
    fwrite(level_bytes, 1, sizeof level_bytes, f);
    fclose(f);
}

static void BM_load_level(benchmark::State &state)
{
    setup_files();
    for (auto _ : state) {
        load_level();
        benchmark::DoNotOptimize(LEVEL);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)sizeof level_bytes);
}
BENCHMARK(BM_load_level);

static void BM_plain_read_2640(benchmark::State &state)
{
    setup_files();
    char buf[sizeof level_bytes];
    for (auto _ : state) {
        FILE *f = fopen(plain_path, "rb");
        size_t n = fread(buf, 1, sizeof buf, f);
        fclose(f);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)sizeof level_bytes);
}
BENCHMARK(BM_plain_read_2640);

static void BM_save_level(benchmark::State &state)
{
    setup_files();
    for (auto _ : state)
        save_level();
    state.SetBytesProcessed(state.iterations() * (int64_t)sizeof level_bytes);
}
BENCHMARK(BM_save_level)->UseRealTime();

// One plain write of the saved bytes a round; with sync the file also reaches
// the disk before it is closed, as save_level's does.
static void plain_write(benchmark::State &state, bool sync)
{
    setup_files();
    for (auto _ : state) {
        FILE *f = fopen(plain_path, "wb");
        fwrite(level_bytes, 1, sizeof level_bytes, f);
        if (sync) {
            fflush(f);
            fsync(fileno(f));
        }
        fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)sizeof level_bytes);
}

static void BM_plain_write_2640(benchmark::State &state)
{
    plain_write(state, false);
}
BENCHMARK(BM_plain_write_2640)->UseRealTime();

static void BM_plain_write_fsync_2640(benchmark::State &state)
{
    plain_write(state, true);
}
BENCHMARK(BM_plain_write_fsync_2640)->UseRealTime();
