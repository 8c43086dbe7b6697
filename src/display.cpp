// The level view and the HUD panel.
#include "display.h"

#include <allegro.h>
#include <string.h>

#include "level.h"
#include "resources.h"
#include "libc_extra.h"

#define CELL 10

BITMAP *DBUF;

const struct rgb8 LEVEL_BACKGROUND = {64, 64, 92};

int level_background(void)
{
    return makecol(LEVEL_BACKGROUND.r, LEVEL_BACKGROUND.g, LEVEL_BACKGROUND.b);
}

void draw_background(void)
{
    rectfill(DBUF, 0, 0, 640, 400, level_background());
}

void draw_blocks(void)
{
    for (y = 0; y < LEVEL_ROWS; y++)
        for (x = 0; x < LEVEL_COLS; x++) {
            int type = LEVEL[y][x];
            if (type >= 1 && type <= 6)
                blit(IMAGE[0], DBUF, SPRITE_X[type], SPRITE_Y[type], CELL * x, CELL * y, CELL,
                     CELL);
        }
}

void draw_cursor(void)
{
    // The marker is one pixel larger than the cell, as the outline needs.
    int x1 = CELL * XPOS, y1 = CELL * YPOS;
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, 64);
    rectfill(DBUF, x1, y1, x1 + CELL, y1 + CELL, makecol(0, 0, 255));
    drawing_mode(DRAW_MODE_SOLID, NULL, 0, 0);
    rect(DBUF, x1, y1, x1 + CELL, y1 + CELL, makecol(255, 255, 255));
}

void blit_level(void)
{
    draw_blocks();
    draw_cursor();
}

// The HUD panel's layout, top to bottom and left to right as it is drawn.
#define HUD_Y 400        // the bar's top row; it is 640 x 80
#define HUD_SWATCH_X1 300 // the black swatch left of the palette
#define HUD_SWATCH_Y1 430
#define HUD_SWATCH_X2 320
#define HUD_SWATCH_Y2 450
#define HUD_PREVIEW 20    // a block's preview: its 10 x 10 cell at double size
#define HUD_LABEL_X 370   // "X-POS:", "Y-POS:", "BTYPE:"
#define HUD_VALUE_X 460   // the readouts beside them
#define HUD_SHADOW 2      // a readout's shadow lies this far right and down
#define HUD_XPOS_Y 410
#define HUD_YPOS_Y 430
#define HUD_BTYPE_Y 450

// Where each block type's double-size preview sits in the palette.
static const int PREVIEW_X[BLOCK_TYPES] = {0, 320, 320, 320, 340, 340, 340};
static const int PREVIEW_Y[BLOCK_TYPES] = {0, 410, 430, 450, 410, 430, 450};

static void draw_palette(void)
{
    for (int type = 1; type < BLOCK_TYPES; type++) {
        int dx = PREVIEW_X[type], dy = PREVIEW_Y[type];
        stretch_blit(IMAGE[0], DBUF, SPRITE_X[type], SPRITE_Y[type], CELL, CELL, dx, dy,
                     HUD_PREVIEW, HUD_PREVIEW);
        rect(DBUF, dx, dy, dx + HUD_PREVIEW, dy + HUD_PREVIEW, makecol(0, 0, 0));
    }
}

// A readout with its black shadow below and to the right.
static void draw_readout(int value, int ty)
{
    itoa(value, tmpstr, 10);
    textout_ex(DBUF, font, tmpstr, HUD_VALUE_X + HUD_SHADOW, ty + HUD_SHADOW, makecol(0, 0, 0),
               -1);
    textout_ex(DBUF, font, tmpstr, HUD_VALUE_X, ty, makecol(192, 192, 255), -1);
}

void draw_HUD(void)
{
    blit(IMAGE[2], DBUF, 0, 0, 0, HUD_Y, 640, 80);
    rectfill(DBUF, HUD_SWATCH_X1, HUD_SWATCH_Y1, HUD_SWATCH_X2, HUD_SWATCH_Y2, makecol(0, 0, 0));
    draw_palette();

    textout_ex(DBUF, font, "X-POS:", HUD_LABEL_X, HUD_XPOS_Y, makecol(0, 0, 0), -1);
    textout_ex(DBUF, font, "Y-POS:", HUD_LABEL_X, HUD_YPOS_Y, makecol(0, 0, 0), -1);
    textout_ex(DBUF, font, "BTYPE:", HUD_LABEL_X, HUD_BTYPE_Y, makecol(0, 0, 0), -1);

    draw_readout(XPOS, HUD_XPOS_Y);
    draw_readout(YPOS, HUD_YPOS_Y);
    draw_readout(LEVEL[YPOS][XPOS], HUD_BTYPE_Y);
}

int palette_block_at(int px, int py)
{
    for (int type = 1; type < BLOCK_TYPES; type++)
        if (px >= PREVIEW_X[type] && px < PREVIEW_X[type] + HUD_PREVIEW && py >= PREVIEW_Y[type] &&
            py < PREVIEW_Y[type] + HUD_PREVIEW)
            return type;
    return 0;
}

static signed char drawn_level[LEVEL_ROWS + 1][LEVEL_ROW_BYTES];
static int drawn_x = -1, drawn_y = -1; // -1: nothing drawn yet

int take_view_change(void)
{
    if (XPOS == drawn_x && YPOS == drawn_y && memcmp(LEVEL, drawn_level, sizeof LEVEL) == 0)
        return 0;
    memcpy(drawn_level, LEVEL, sizeof LEVEL);
    drawn_x = XPOS;
    drawn_y = YPOS;
    return 1;
}
