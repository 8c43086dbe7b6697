// quorlmap's work in process: render of a full grid to a PNG file against
// libpng encoding the same 640 x 400 picture from a ready RGB buffer, and
// check of a canonical file (scripts/bench sets it beside a plain read).
#include <benchmark/benchmark.h>

#include <allegro.h>
#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "display.h"
#include "level.h"
#include "level_check.h"
#include "level_picture.h"
#include "sys_path.h"

namespace {

std::string dir;

void remove_dir(void)
{
    for (const char *name : {"/render.png", "/render.bmp", "/bare.png", "/check.map"})
        remove((dir + name).c_str());
    rmdir(dir.c_str());
}

// Allegro without a display, the build's resources, a full grid, a folder.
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
            for (int r = 0; r < LEVEL_ROWS; r++)
                for (int c = 0; c < LEVEL_COLS; c++)
                    LEVEL[r][c] = (signed char)((r * 5 + c * 3) % 6 + 1);
            ready = ready_picture(0);
        }
    }
    if (!ready)
        state.SkipWithError("needs QUORLED_RES_DIR and a temp folder");
    return ready;
}

// The full grid rendered a round into the folder's file of that name, whose
// ending picks the format.
void render_full(benchmark::State &state, const char *name)
{
    if (!start(state))
        return;
    std::string out = dir + name;
    for (auto _ : state)
        if (!write_level_picture(out.c_str(), 0, 1))
            state.SkipWithError("render failed");
}

void BM_render_full_png(benchmark::State &state)
{
    render_full(state, "/render.png");
}
BENCHMARK(BM_render_full_png)->UseRealTime();

void BM_render_full_bmp(benchmark::State &state)
{
    render_full(state, "/render.bmp");
}
BENCHMARK(BM_render_full_bmp)->UseRealTime();

// The same picture's RGB rows, ready before the clock starts.
std::vector<png_byte> rendered_rgb(void)
{
    draw_picture(0);
    std::vector<png_byte> rgb;
    for (int r = 0; r < 400; r++)
        for (int c = 0; c < 640; c++) {
            int p = getpixel(DBUF, c, r);
            rgb.push_back((png_byte)getr16(p));
            rgb.push_back((png_byte)getg16(p));
            rgb.push_back((png_byte)getb16(p));
        }
    return rgb;
}

bool encode_png(const char *path, std::vector<png_byte> &rgb)
{
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, 640, 400, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int r = 0; r < 400; r++)
        png_write_row(png, &rgb[(size_t)r * 640 * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

void BM_png_encode_640x400(benchmark::State &state)
{
    if (!start(state))
        return;
    std::vector<png_byte> rgb = rendered_rgb();
    std::string out = dir + "/bare.png";
    for (auto _ : state)
        if (!encode_png(out.c_str(), rgb))
            state.SkipWithError("encode failed");
}
BENCHMARK(BM_png_encode_640x400)->UseRealTime();

void BM_check_level(benchmark::State &state)
{
    if (!start(state))
        return;
    std::string path = dir + "/check.map";
    std::string level_file = FILENAME; // the other benchmarks' file, put back after
    snprintf(FILENAME, sizeof FILENAME, "%s", path.c_str());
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
