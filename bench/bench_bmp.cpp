// A frame screenshot: the editor's BMP writer against the library's save_bmp
// for the same 640 x 480 16-bit frame, both replacing a file in the working
// folder (a temp folder of the driver's).
#include <benchmark/benchmark.h>

#include <allegro.h>
#include <errno.h>
#include <stdlib.h>

#include "bmp.h"

namespace {

BITMAP *frame(void)
{
    static BITMAP *b;
    if (!b) {
        if (!system_driver)
            install_allegro(SYSTEM_NONE, &errno, atexit);
        b = create_bitmap_ex(16, 640, 480);
        for (int j = 0; j < 480; j++)
            for (int i = 0; i < 640; i++)
                putpixel(b, i, j, makecol16(i & 255, j & 255, (i * j) & 255));
    }
    return b;
}

void BM_write_bmp24(benchmark::State &state)
{
    BITMAP *b = frame();
    for (auto _ : state)
        if (write_bmp24("shot.bmp", b) != 0)
            state.SkipWithError("write_bmp24 failed");
    state.SetBytesProcessed(state.iterations() * bmp24_file_size(640, 480));
}
BENCHMARK(BM_write_bmp24)->UseRealTime();

void BM_save_bmp(benchmark::State &state)
{
    BITMAP *b = frame();
    for (auto _ : state)
        if (save_bmp("shot.bmp", b, NULL) != 0)
            state.SkipWithError("save_bmp failed");
    state.SetBytesProcessed(state.iterations() * bmp24_file_size(640, 480));
}
BENCHMARK(BM_save_bmp)->UseRealTime();

} // namespace
