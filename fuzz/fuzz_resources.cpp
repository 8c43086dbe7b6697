// libFuzzer target for the resource checks, one binary per kind of file
// (FUZZ_KIND: 0 datafile, 1 WAV, 2 PCX). Each input is one resource file.
// Where the check accepts it, the library's loader must read it and the
// editor's use of it must work: the HUD drawn with the font, the picture
// blitted as the title is, every sample of the sound touched. ASan and UBSan
// catch what the loader or the use does wrong; -malloc_limit_mb catches an
// allocation beyond the checks' bounds.
#include <allegro.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "display.h"
#include "fuzz_target.h"
#include "res_check.h"
#include "resources.h"

static std::string input_path;
static BITMAP *screen_stand_in;
static volatile unsigned sample_sum; // every byte of a loaded sound is read

// The HUD as the editor draws it, every glyph the font has in 0..255, and
// the measures the display takes.
static void use_font(FONT *f)
{
    FONT *saved = font;
    font = f;
    draw_HUD();
    char all[256];
    for (int c = 1; c < 256; c++)
        all[c - 1] = (char)c;
    all[255] = 0;
    int format = get_uformat();
    set_uformat(U_ASCII);
    textout_ex(screen_stand_in, f, all, 0, 0, makecol(255, 255, 255), -1);
    textout_ex(screen_stand_in, f, all, -300, 470, makecol(255, 0, 0), 0);
    set_uformat(format);
    if (text_length(f, "BTYPE:") < 0 || text_height(f) < 0)
        fail("negative text measure");
    font = saved;
}

static void check_datafile(void)
{
    if (res_check_datafile(input_path.c_str()))
        return;
    DATAFILE *d = load_datafile(input_path.c_str());
    if (!d)
        fail("the check accepted a datafile the library refuses");
    if (d[0].type != DAT_FONT)
        fail("the check accepted a datafile without a font first");
    use_font((FONT *)d[0].dat);
    unload_datafile(d);
}

static void check_wav(void)
{
    if (res_check_wav(input_path.c_str()))
        return;
    SAMPLE *s = load_wav(input_path.c_str());
    if (!s)
        fail("the check accepted a sound the library refuses");
    if (s->len < 1)
        fail("the check accepted an empty sound");
    size_t bytes = s->len * (s->bits == 8 ? 1 : 2) * (s->stereo ? 2 : 1);
    for (size_t i = 0; i < bytes; i++)
        sample_sum += ((const unsigned char *)s->data)[i];
    destroy_sample(s);
}

static void check_pcx(void)
{
    if (res_check_pcx(input_path.c_str()))
        return;
    PALETTE scratch;
    BITMAP *b = load_pcx(input_path.c_str(), scratch);
    if (!b)
        fail("the check accepted a picture the library refuses");
    if (bitmap_color_depth(b) != 16)
        fail("a picture not converted to 16-bit colour");
    blit(b, screen_stand_in, 0, 0, 0, 0, 640, 480);
    stretch_blit(b, screen_stand_in, 0, 0, b->w, b->h, 0, 400, 20, 20);
    destroy_bitmap(b);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        fail("cannot start Allegro");
    set_color_depth(16);
    screen_stand_in = create_bitmap(640, 480);
    DBUF = create_bitmap(640, 480);
    // The HUD's pictures: stand-ins of the smallest sizes the editor accepts.
    IMAGE[0] = create_bitmap(150, 44);
    IMAGE[2] = create_bitmap(640, 80);
    clear_bitmap(IMAGE[0]);
    clear_bitmap(IMAGE[2]);
    make_temp_dir("fuzz-res");
    input_path = temp_dir + "/resource";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static void (*const check_kind[])(void) = {check_datafile, check_wav, check_pcx};
    write_file(input_path, data, size);
    check_kind[FUZZ_KIND]();
    return 0;
}
