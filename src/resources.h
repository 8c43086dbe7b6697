// The resource files and the objects start-up loads from them, once, before
// the title screen; the display and editing modules use them every frame.
#ifndef QUORLED_RESOURCES_H
#define QUORLED_RESOURCES_H

#include <allegro.h>

extern BITMAP *IMAGE[3];    // 0 sprite sheet, 1 title picture, 2 HUD bar
extern SAMPLE *SFX[2];      // 0 place sound, 1 erase sound
extern DATAFILE *COMPDATA;  // font datafile; object 0 is the HUD font
extern int SND_SOUNDENABLE; // 0 once the sound check found no voices

// Loads the font datafile, the samples and the pictures from the data folder
// and makes the datafile's font current. A missing or damaged file ends the
// program (sys_fatal) with one line naming it, before the library reads it.
void load_resources(void);

// Parts of load_resources for quorlmap, which needs no title or sound: the
// sprite sheet; the font (made current) and the HUD bar for a whole frame.
// On failure they print the same line through sys_warn and return 0.
int load_sprite_sheet(void);
int load_hud_resources(void);

// The font alone, made current, for quorlmap's names under pictures; as
// the parts above on failure.
int load_hud_font(void);

// Installs digital sound and sets the volume when the library has a driver
// with voices for it; otherwise clears SND_SOUNDENABLE and the editor runs
// silent. Keeps the sound library's own messages off stderr.
void sound_check(void);

#endif
