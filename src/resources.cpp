// The resource files, loaded once at start and held until exit.
#include "resources.h"

#include "res_check.h"
#include "shown_name.h"
#include "sys_path.h"
#include "sys_report.h"
#include "sys_sound.h"

BITMAP *IMAGE[3];
SAMPLE *SFX[2];
DATAFILE *COMPDATA;
int SND_SOUNDENABLE = 1;

// Sprite cells reach (149, 43), so the sheet must be at least this big.
#define SPRITE_SHEET_W 150
#define SPRITE_SHEET_H 44

static char resource_path[SYS_PATH_SIZE];

// How a failure is told: sys_fatal for the editor, sys_warn for quorlmap.
static void (*report)(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

static const char *path_of(const char *name)
{
    sys_res_path(resource_path, sizeof resource_path, name);
    return resource_path;
}

// The library's loaders trust their input, so each file passes its check
// first; a refused file is reported in one line naming it.
static int check_resource(const char *what, const char *name, const char *(*check)(const char *))
{
    const char *why = check(path_of(name));
    if (why)
        report("cannot load %s %s: %s", what, shown_name(resource_path), why);
    return why == NULL;
}

// A file the check accepts and the library still refuses (it ran out of
// memory, or the file changed in between).
static int loaded(const void *object, const char *what)
{
    if (!object)
        report("cannot load %s %s: the library could not read it", what, shown_name(resource_path));
    return object != NULL;
}

static int load_font(void)
{
    if (!check_resource("font datafile", "fonts.dat", res_check_datafile))
        return 0;
    COMPDATA = load_datafile(resource_path);
    return loaded(COMPDATA, "font datafile");
}

static int load_sound(int slot, const char *name)
{
    if (!check_resource("sound file", name, res_check_wav))
        return 0;
    SFX[slot] = load_wav(resource_path);
    return loaded(SFX[slot], "sound file");
}

static int load_picture(int slot, const char *name)
{
    if (!check_resource("picture file", name, res_check_pcx))
        return 0;
    PALETTE scratch;
    IMAGE[slot] = load_pcx(resource_path, scratch);
    return loaded(IMAGE[slot], "picture file");
}

static int check_sprite_sheet(void)
{
    if (IMAGE[0]->w >= SPRITE_SHEET_W && IMAGE[0]->h >= SPRITE_SHEET_H)
        return 1;
    report("cannot use sprite sheet %s: it is %d x %d, smaller than %d x %d",
           shown_name(path_of("HISprite.pcx")), IMAGE[0]->w, IMAGE[0]->h, SPRITE_SHEET_W, SPRITE_SHEET_H);
    return 0;
}

static int use_font(void)
{
    font = (FONT *)COMPDATA[0].dat;
    return 1;
}

void load_resources(void)
{
    report = sys_fatal; // so each step returns only when it succeeded
    load_font();
    load_sound(0, "select.wav");
    load_sound(1, "escape.wav");
    load_picture(0, "HISprite.pcx");
    check_sprite_sheet();
    load_picture(1, "QuorlED.pcx");
    load_picture(2, "EDBar.pcx");
    use_font();
}

int load_sprite_sheet(void)
{
    report = sys_warn;
    return load_picture(0, "HISprite.pcx") && check_sprite_sheet();
}

int load_hud_font(void)
{
    report = sys_warn;
    return (COMPDATA || load_font()) && use_font();
}

int load_hud_resources(void)
{
    report = sys_warn;
    return load_font() && load_picture(2, "EDBar.pcx") && use_font();
}

// Allegro 4.4 answers 65535 voices for DIGI_AUTODETECT with or without a
// sound device (the count of its silent driver), and without a device it
// installs that silent driver: only the driver it really installed tells
// whether there is sound.
static int digital_sound_installed(void)
{
    return install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL) == 0 && digi_driver->id != DIGI_NONE &&
           digi_driver->voices > 0;
}

void sound_check(void)
{
    sys_quiet_sound_library();
    if ((int)detect_digi_driver(DIGI_AUTODETECT) > 0 && digital_sound_installed())
        set_volume(255, 0);
    else
        SND_SOUNDENABLE = 0;
}
