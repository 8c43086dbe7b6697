// The level view and the HUD panel.
#include "display.h"

#include <allegro.h>

#include "level.h"
#include "resources.h"
#include "libc_extra.h"

#define CELL 10

BITMAP *DBUF;

void draw_background(void)
{
    rectfill(DBUF, 0, 0, 640, 400, makecol(64, 64, 92));
}

void blit_level(void)
{
    for (y = 0; y < LEVEL_ROWS; y++)
        for (x = 0; x < LEVEL_COLS; x++) {
            int type = LEVEL[y][x];
            if (type >= 1 && type <= 6)
                blit(IMAGE[0], DBUF, SPRITE_X[type], SPRITE_Y[type], CELL * x, CELL * y, CELL,
                     CELL);
        }

    // The marker is one pixel larger than the cell, as the outline needs.
    int x1 = CELL * XPOS, y1 = CELL * YPOS;
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, 64);
    rectfill(DBUF, x1, y1, x1 + CELL, y1 + CELL, makecol(0, 0, 255));
    drawing_mode(DRAW_MODE_SOLID, NULL, 0, 0);
    rect(DBUF, x1, y1, x1 + CELL, y1 + CELL, makecol(255, 255, 255));
}

#define HUD_Y 400
#define PREVIEW 20

// Where each block type's double-size preview sits in the palette.
static const int PREVIEW_X[BLOCK_TYPES] = {0, 320, 320, 320, 340, 340, 340};
static const int PREVIEW_Y[BLOCK_TYPES] = {0, 410, 430, 450, 410, 430, 450};

static void draw_palette(void)
{
    for (int type = 1; type < BLOCK_TYPES; type++) {
        int dx = PREVIEW_X[type], dy = PREVIEW_Y[type];
        stretch_blit(IMAGE[0], DBUF, SPRITE_X[type], SPRITE_Y[type], CELL, CELL, dx, dy,
                     PREVIEW, PREVIEW);
        rect(DBUF, dx, dy, dx + PREVIEW, dy + PREVIEW, makecol(0, 0, 0));
    }
}

// A readout with its black shadow two pixels right and down.
static void draw_readout(int value, int ty)
{
    itoa(value, tmpstr, 10);
    textout_ex(DBUF, font, tmpstr, 462, ty + 2, makecol(0, 0, 0), -1);
    textout_ex(DBUF, font, tmpstr, 460, ty, makecol(192, 192, 255), -1);
}

void draw_HUD(void)
{
    blit(IMAGE[2], DBUF, 0, 0, 0, HUD_Y, 640, 80);
    rectfill(DBUF, 300, 430, 320, 450, makecol(0, 0, 0));
    draw_palette();

    textout_ex(DBUF, font, "X-POS:", 370, 410, makecol(0, 0, 0), -1);
    textout_ex(DBUF, font, "Y-POS:", 370, 430, makecol(0, 0, 0), -1);
    textout_ex(DBUF, font, "BTYPE:", 370, 450, makecol(0, 0, 0), -1);

    draw_readout(XPOS, 410);
    draw_readout(YPOS, 430);
    draw_readout(LEVEL[YPOS][XPOS], 450);
}
