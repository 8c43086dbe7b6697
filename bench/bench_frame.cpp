// Cost of composing one frame (background fill, level view, HUD) against the
// floor of copying a 640 x 480 16-bit frame once.
#include <benchmark/benchmark.h>

#include <allegro.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "display.h"
#include "level.h"
#include "resources.h"
#include "sys_path.h"

namespace {

// Stand-ins when no generated resources are at hand: a sheet with detail in
// every sprite cell and a patterned bar, so the copies do real work.
void make_stand_ins(void)
{
    IMAGE[0] = create_bitmap(160, 50);
    for (int j = 0; j < 50; j++)
        for (int i = 0; i < 160; i++)
            putpixel(IMAGE[0], i, j, makecol(i * 5 & 255, j * 9 & 255, (i ^ j) & 255));
    IMAGE[2] = create_bitmap(640, 80);
    for (int j = 0; j < 80; j++)
        for (int i = 0; i < 640; i++)
            putpixel(IMAGE[2], i, j, makecol(100 + i % 50, 150 + j % 40, 50 + (i + j) % 100));
}

void start(void)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    DBUF = create_bitmap(640, 480);
    clear_bitmap(DBUF);
    const char *dir = getenv("QUORLED_RES_DIR");
    if (dir) {
        sys_set_data_dir(dir);
        load_resources(); // exits with one line on a bad file
        font = (FONT *)COMPDATA[0].dat;
    } else
        make_stand_ins();
}

void frame(void)
{
    draw_background();
    blit_level();
    draw_HUD();
}

// Frames with the cursor mid-grid, so the marker is drawn whole.
void time_frames(benchmark::State &state)
{
    XPOS = 31;
    YPOS = 17;
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(DBUF->line[0]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480 * 2);
}

void BM_frame_empty(benchmark::State &state)
{
    start();
    clear_level();
    time_frames(state);
}
BENCHMARK(BM_frame_empty);

void BM_frame_full(benchmark::State &state)
{
    start();
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            LEVEL[r][c] = (signed char)((r * 5 + c) % 6 + 1);
    time_frames(state);
    clear_level();
}
BENCHMARK(BM_frame_full);

void BM_memcpy_frame(benchmark::State &state)
{
    const size_t size = 640 * 480 * 2;
    std::vector<unsigned char> from(size, 0x5A), to(size);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_memcpy_frame);

} // namespace
