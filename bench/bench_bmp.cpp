// A frame screenshot: the editor's BMP writer on a 640 x 480 16-bit frame
// written again unchanged (U held), and with every row changed since the
// last write, against writing the same bytes the simplest way (a copy of a
// ready file, written to a new file put in the old one's place; also at the
// size of quorlmap's level picture) and through the writer's own replace,
// all in the working folder (a temp folder of the driver's). The frame holds every colour of the 5-6-5 range,
// the worst case for the writer's table.
#include <benchmark/benchmark.h>

#include <allegro.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "bmp.h"
#include "sys_file.h"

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

void BM_write_bmp24_changed(benchmark::State &state)
{
    BITMAP *b = frame();
    unsigned short flip = 0;
    for (auto _ : state) {
        flip ^= 0x0821; // the lowest bit of red, green and blue
        for (int j = 0; j < 480; j++)
            ((unsigned short *)b->line[j])[j % 640] ^= flip;
        if (write_bmp24("shot.bmp", b) != 0)
            state.SkipWithError("write_bmp24 failed");
    }
    state.SetBytesProcessed(state.iterations() * bmp24_file_size(640, 480));
}
BENCHMARK(BM_write_bmp24_changed)->UseRealTime();

// A rename over the old file would make ext4 write the data out at once, as
// the editor's replace avoids: the names are exchanged, then the old removed.
void write_same_bytes(benchmark::State &state, int h)
{
    const size_t size = (size_t)bmp24_file_size(640, h);
    std::vector<char> ready(size, 0x5A), bytes(size);
    for (auto _ : state) {
        memcpy(bytes.data(), ready.data(), size);
        int fd = open("same.bmp.new", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, bytes.data(), size) != (ssize_t)size || close(fd) != 0) {
            state.SkipWithError("write failed");
            break;
        }
        if (renameat2(AT_FDCWD, "same.bmp.new", AT_FDCWD, "same.bmp", RENAME_EXCHANGE) == 0)
            unlink("same.bmp.new");
        else
            rename("same.bmp.new", "same.bmp");
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_write_same_bytes(benchmark::State &state)
{
    write_same_bytes(state, 480);
}
BENCHMARK(BM_write_same_bytes)->UseRealTime();

// The same bytes through the writer's own replace (sys_replace_file): what
// the screenshot costs beyond building its bytes.
void BM_replace_same_bytes(benchmark::State &state)
{
    const size_t size = (size_t)bmp24_file_size(640, 480);
    std::vector<char> ready(size, 0x5A), bytes(size);
    for (auto _ : state) {
        memcpy(bytes.data(), ready.data(), size);
        if (sys_replace_file("same.bmp", bytes.data(), size, 0) != 0) {
            state.SkipWithError("sys_replace_file failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_replace_same_bytes)->UseRealTime();

// The size of quorlmap's picture of the level area.
void BM_write_same_bytes_640x400(benchmark::State &state)
{
    write_same_bytes(state, 400);
}
BENCHMARK(BM_write_same_bytes_640x400)->UseRealTime();

} // namespace
