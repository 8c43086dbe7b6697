// The resource files, loaded once at start and held until exit.
#include "resources.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "level.h"
#include "sys_path.h"

BITMAP *DBUF;
BITMAP *IMAGE[3];
SAMPLE *SFX[2];
DATAFILE *COMPDATA;
int SND_SOUNDENABLE = 1;

char load_error[4200];

// Sprite cells reach (149, 43), so the sheet must be at least this big.
#define SPRITE_SHEET_W 150
#define SPRITE_SHEET_H 44

static char resource_path[4096];

static const char *path_of(const char *name)
{
    sys_data_path(resource_path, sizeof resource_path, name);
    return resource_path;
}

// Says why a load failed: the file itself cannot be read, or the library's
// loader did not take its content.
static int fail_load(const char *what)
{
    FILE *f = fopen(resource_path, "rb");
    if (!f)
        snprintf(load_error, sizeof load_error, "cannot read %s %s: %s", what, resource_path,
                 strerror(errno));
    else {
        fclose(f);
        snprintf(load_error, sizeof load_error, "cannot load %s %s: not a readable %s file",
                 what, resource_path, what);
    }
    return 0;
}

static int load_font(void)
{
    COMPDATA = load_datafile(path_of("fonts.dat"));
    if (!COMPDATA)
        return fail_load("datafile");
    if (COMPDATA[0].type != DAT_FONT) {
        snprintf(load_error, sizeof load_error,
                 "cannot use datafile %s: its first object is not a font", resource_path);
        return 0;
    }
    return 1;
}

static int load_sound(int slot, const char *name)
{
    SFX[slot] = load_wav(path_of(name));
    return SFX[slot] ? 1 : fail_load("sound");
}

static int load_picture(int slot, const char *name)
{
    PALETTE scratch;
    IMAGE[slot] = load_pcx(path_of(name), scratch);
    return IMAGE[slot] ? 1 : fail_load("picture");
}

static int check_sprite_sheet(void)
{
    if (IMAGE[0]->w >= SPRITE_SHEET_W && IMAGE[0]->h >= SPRITE_SHEET_H)
        return 1;
    path_of("HISprite.pcx");
    snprintf(load_error, sizeof load_error,
             "cannot use sprite sheet %s: it is %d x %d, smaller than %d x %d", resource_path,
             IMAGE[0]->w, IMAGE[0]->h, SPRITE_SHEET_W, SPRITE_SHEET_H);
    return 0;
}

int load_resources(void)
{
    return load_font() && load_sound(0, "select.wav") && load_sound(1, "escape.wav") &&
           load_picture(0, "HISprite.pcx") && check_sprite_sheet() &&
           load_picture(1, "QuorlED.pcx") && load_picture(2, "EDBar.pcx");
}
