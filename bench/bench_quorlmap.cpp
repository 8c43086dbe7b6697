// quorlmap's work in process: render of a level to a PNG file against libpng
// encoding the same picture alone (from ready RGB rows, with the same filters
// and level, into memory, then the file replaced as render replaces it); to
// a BMP file (scripts/bench sets it beside writing the same bytes, in
// bench_bmp.cpp); and check of a canonical file (beside a plain read).
#include <benchmark/benchmark.h>

#include <allegro.h>
#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_levels.h"
#include "bench_picture.h"
#include "level.h"
#include "level_check.h"
#include "level_picture.h"
#include "png_out.h"
#include "sys_file.h"
#include "sys_path.h"

namespace {

std::string dir;

void remove_dir(void)
{
    for (const char *name : {"/render.png", "/render.bmp", "/bare.png", "/check.map"})
        remove((dir + name).c_str());
    rmdir(dir.c_str());
}

// Allegro without a display, the build's resources, a folder.
bool start(benchmark::State &state)
{
    static int ready = -1;
    if (ready < 0) {
        const char *res = getenv("QUORLED_RES_DIR");
        const char *base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/bench-qmap-XXXXXX";
        ready = res && mkdtemp(&tmpl[0]) && install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
        if (ready) {
            dir = tmpl;
            atexit(remove_dir);
            set_color_depth(16);
            sys_set_data_dir(res);
            ready = ready_picture(0);
        }
    }
    if (!ready)
        state.SkipWithError("needs QUORLED_RES_DIR and a temp folder");
    return ready;
}

// The level rendered a round into the folder's file of that name, whose
// ending picks the format.
void render(benchmark::State &state, enum bench_level kind, int scale, const char *name)
{
    if (!start(state))
        return;
    fill_bench_level(kind);
    std::string out = dir + name;
    for (auto _ : state)
        if (!write_level_picture(out.c_str(), 0, scale))
            state.SkipWithError("render failed");
}

// libpng's part of render: the rows with the writer's filters, into memory.
bool encode_png(const char *path, std::vector<png_byte> &rgb, int w, int h)
{
    char *data = NULL;
    size_t size = 0;
    FILE *f = open_memstream(&data, &size);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (!f || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (f)
            fclose(f);
        free(data);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ROW_FILTERS);
    png_write_info(png, info);
    size_t stride = (size_t)w * 3;
    for (int r = 0; r < h; r++) {
        png_bytep row = &rgb[r * stride];
        if (r > 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE, png_row_filter(row, row - stride, stride));
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    bool ok = fclose(f) == 0 && sys_replace_file(path, data, size, SYS_FILE_FOLLOW) == 0;
    free(data);
    return ok;
}

void png_alone(benchmark::State &state, enum bench_level kind, int scale)
{
    if (!start(state))
        return;
    int w, h;
    std::vector<png_byte> rgb = bench_picture_rgb(kind, scale, &w, &h); // ready before the clock
    std::string out = dir + "/bare.png";
    for (auto _ : state)
        if (!encode_png(out.c_str(), rgb, w, h))
            state.SkipWithError("encode failed");
}

void BM_render_full_png(benchmark::State &state)
{
    render(state, LEVEL_FULL, 1, "/render.png");
}
BENCHMARK(BM_render_full_png)->UseRealTime();

void BM_png_alone_full(benchmark::State &state)
{
    png_alone(state, LEVEL_FULL, 1);
}
BENCHMARK(BM_png_alone_full)->UseRealTime();

void BM_render_rooms_png(benchmark::State &state)
{
    render(state, LEVEL_ROOMS, 1, "/render.png");
}
BENCHMARK(BM_render_rooms_png)->UseRealTime();

void BM_png_alone_rooms(benchmark::State &state)
{
    png_alone(state, LEVEL_ROOMS, 1);
}
BENCHMARK(BM_png_alone_rooms)->UseRealTime();

void BM_render_full_png_x8(benchmark::State &state)
{
    render(state, LEVEL_FULL, 8, "/render.png");
}
BENCHMARK(BM_render_full_png_x8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_png_alone_full_x8(benchmark::State &state)
{
    png_alone(state, LEVEL_FULL, 8);
}
BENCHMARK(BM_png_alone_full_x8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_render_full_bmp(benchmark::State &state)
{
    render(state, LEVEL_FULL, 1, "/render.bmp");
}
BENCHMARK(BM_render_full_bmp)->UseRealTime();

void BM_check_level(benchmark::State &state)
{
    if (!start(state))
        return;
    std::string path = dir + "/check.map";
    std::string level_file = FILENAME; // the other benchmarks' file, put back after
    snprintf(FILENAME, sizeof FILENAME, "%s", path.c_str());
    fill_bench_level(LEVEL_FULL);
    save_level();
    struct finding_list list = {NULL, 0, 0};
    for (auto _ : state) {
        if (check_level_file(path.c_str(), &list) != 0 || list.count != 0)
            state.SkipWithError("check failed");
        benchmark::DoNotOptimize(LEVEL);
    }
    free_findings(&list);
    snprintf(FILENAME, sizeof FILENAME, "%s", level_file.c_str());
    state.SetBytesProcessed(state.iterations() * 2640);
}
BENCHMARK(BM_check_level);

} // namespace
