// The mouse. Allegro's input thread hands every change to mouse_changed,
// which queues it with the pointer's position then: a click shorter than a
// frame still paints, and a fast drag is joined from position to position,
// so a stroke has no gaps. The frame loop takes the queue once a frame.
#include "mouse.h"

#include <allegro.h>
#include <pthread.h>

#include "display.h"
#include "editing.h"
#include "history.h"
#include "level.h"
#include "resources.h"
#include "sys_timer.h"
#include "video.h"

#define CELL 10
#define LEVEL_H (LEVEL_ROWS * CELL) // the level area's height in the frame
#define FRAME_W 640
#define FRAME_H 480
#define QUEUE 512                   // a frame's events, many times over

struct mouse_event {
    int flags, x, y;
    int shift; // held as it came: Allegro's thread took the key events before it in order
};

static int have_mouse;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct mouse_event queue[QUEUE];
static int queued;

static int stroke_button; // MOUSE_FLAG_LEFT_UP or MOUSE_FLAG_RIGHT_UP while a stroke is on, else 0
static int stroke_type;   // what the stroke puts down
static int stroke_sounded;
static int last_c, last_r;
static int selecting; // a Shift drag is on: the cursor follows the pointer, nothing is painted

static int presses; // buttons pressed so far

#define ARROW BLOCK_TYPES // the pointer that is no brush
static BITMAP *brush_pointer[BLOCK_TYPES];
static int pointer_drawn;      // the X server draws the pointer from our picture
static int pointer_shown = -1; // the brush shown as the pointer, ARROW the arrow, -1 none yet
static int tip_x, tip_y;        // where the arrow points, in its picture

// On Allegro's input thread. A full queue drops moves first: the release
// that ends a stroke must arrive.
static void mouse_changed(int flags)
{
    pthread_mutex_lock(&lock);
    if (queued < QUEUE && (queued < QUEUE - 8 || flags != MOUSE_FLAG_MOVE))
        queue[queued++] = {flags, mouse_x, mouse_y, shift_held()};
    pthread_mutex_unlock(&lock);
    if (flags & (MOUSE_FLAG_LEFT_DOWN | MOUSE_FLAG_RIGHT_DOWN | MOUSE_FLAG_MIDDLE_DOWN))
        sys_wake(); // a press is drawn at once, as a key's is
}

void start_mouse(void)
{
    if (install_mouse() < 0)
        return;
    have_mouse = 1;
    mouse_callback = mouse_changed;
    show_pointer_on_screen();
}

// ---------------------------------------------------------------- strokes

static void put_cell(int c, int r)
{
    if (c < 0 || c >= LEVEL_COLS || r < 0 || r >= LEVEL_ROWS)
        return;
    XPOS = c;
    YPOS = r;
    if (LEVEL[r][c] == stroke_type)
        return;
    LEVEL[r][c] = (signed char)stroke_type;
    if (!stroke_sounded)
        play_edit_sound(stroke_type);
    stroke_sounded = 1;
}

void cells_on_line(int c1, int r1, int c2, int r2, void (*visit)(int c, int r))
{
    int dc = c2 > c1 ? c2 - c1 : c1 - c2, sc = c1 < c2 ? 1 : -1;
    int dr = r2 > r1 ? r1 - r2 : r2 - r1, sr = r1 < r2 ? 1 : -1;
    int err = dc + dr;
    for (;;) {
        visit(c1, r1);
        if (c1 == c2 && r1 == r2)
            return;
        int e2 = 2 * err;
        if (e2 >= dr) {
            err += dr;
            c1 += sc;
        }
        if (e2 <= dc) {
            err += dc;
            r1 += sr;
        }
    }
}

// The picture's pixels (the screen's less picture_origin) to cells; floor
// division, so a pointer left of or above the picture gives a negative
// cell, which put_cell skips.
static int cell_of(int pixel)
{
    int size = CELL * SCALE;
    return pixel >= 0 ? pixel / size : -((-pixel + size - 1) / size);
}

static int clamp(int v, int low, int high)
{
    return v < low ? low : v > high ? high : v;
}

// The cursor to the cell under the pointer, or the nearest cell of the grid
// when the pointer has left it: a drag past an edge selects up to it.
static void select_to(int x, int y)
{
    XPOS = clamp(cell_of(x), 0, LEVEL_COLS - 1);
    YPOS = clamp(cell_of(y), 0, LEVEL_ROWS - 1);
}

static void stroke_to(int x, int y)
{
    int c = cell_of(x), r = cell_of(y);
    cells_on_line(last_c, last_r, c, r, put_cell);
    last_c = c;
    last_r = r;
}

static int in_frame(int x, int y)
{
    return x >= 0 && y >= 0 && x < FRAME_W * SCALE && y < FRAME_H * SCALE;
}

// A press outside the frame (on the black around it in full screen) does
// nothing, as one outside a window would.
static void press(const struct mouse_event *e, int button_up, int type)
{
    if (!in_frame(e->x, e->y))
        return;
    int fx = e->x / SCALE, fy = e->y / SCALE; // the frame's pixel
    if (fy >= LEVEL_H) {
        int picked = button_up == MOUSE_FLAG_LEFT_UP ? palette_block_at(fx, fy) : 0;
        if (picked)
            BRUSH = picked;
        return;
    }
    if (button_up == MOUSE_FLAG_LEFT_UP && e->shift) {
        start_selection(&SEL, cell_of(e->x), cell_of(e->y));
        selecting = 1;
        select_to(e->x, e->y);
        return;
    }
    end_selection(&SEL);
    stroke_button = button_up;
    stroke_type = type;
    stroke_sounded = 0;
    history_hold();
    last_c = cell_of(e->x);
    last_r = cell_of(e->y);
    stroke_to(e->x, e->y);
}

// The middle button picks the block under the pointer, as P does under the
// cursor; the cursor stays.
static void pick_at(const struct mouse_event *e)
{
    int c = cell_of(e->x), r = cell_of(e->y);
    if (c >= 0 && c < LEVEL_COLS && r >= 0 && r < LEVEL_ROWS)
        brush_from_cell(LEVEL[r][c]);
}

static void take(const struct mouse_event *e)
{
    if (e->flags & (MOUSE_FLAG_LEFT_DOWN | MOUSE_FLAG_RIGHT_DOWN | MOUSE_FLAG_MIDDLE_DOWN))
        presses++;
    if (selecting) {
        select_to(e->x, e->y);
        if (e->flags & MOUSE_FLAG_LEFT_UP)
            selecting = 0;
    } else if (stroke_button) {
        stroke_to(e->x, e->y);
        if (e->flags & stroke_button) {
            stroke_button = 0;
            history_release();
        }
    } else if (e->flags & MOUSE_FLAG_LEFT_DOWN) {
        press(e, MOUSE_FLAG_LEFT_UP, BRUSH);
    } else if (e->flags & MOUSE_FLAG_RIGHT_DOWN) {
        press(e, MOUSE_FLAG_RIGHT_UP, 0);
    } else if (e->flags & MOUSE_FLAG_MIDDLE_DOWN) {
        pick_at(e);
    }
}

int mouse_presses(void)
{
    return presses;
}

void do_mouse(void)
{
    static struct mouse_event taken[QUEUE];
    if (!have_mouse)
        return;
    pthread_mutex_lock(&lock);
    int n = queued;
    for (int i = 0; i < n; i++)
        taken[i] = queue[i];
    queued = 0;
    pthread_mutex_unlock(&lock);
    int ox, oy; // queued in the screen's pixels, taken in the picture's
    picture_origin(&ox, &oy);
    for (int i = 0; i < n; i++) {
        taken[i].x -= ox;
        taken[i].y -= oy;
        take(&taken[i]);
    }
}

// ---------------------------------------------------------------- the pointer

// Allegro's arrow with the brush's block beside its tip (the empty cell in
// the level's background colour), at twice its size from 2x on, framed in
// black; the rest is the mask colour, transparent.
static BITMAP *make_brush_pointer(int type, BITMAP *arrow)
{
    int size = CELL * (SCALE > 1 ? 2 : 1);
    int at = arrow ? arrow->w / 2 + 2 : 0;
    int side = at + size + 2;
    BITMAP *b = create_bitmap(side, arrow && arrow->h > side ? arrow->h : side);
    if (!b)
        return NULL;
    clear_to_color(b, bitmap_mask_color(b));
    rectfill(b, at, at, at + size + 1, at + size + 1, makecol(0, 0, 0));
    if (type)
        stretch_blit(IMAGE[0], b, SPRITE_X[type], SPRITE_Y[type], CELL, CELL, at + 1, at + 1, size,
                     size);
    else
        rectfill(b, at + 1, at + 1, at + size, at + size, level_background());
    if (arrow)
        draw_sprite(b, arrow, 0, 0);
    return b;
}

static void make_brush_pointers(void)
{
    set_mouse_sprite(NULL);
    BITMAP *arrow = mouse_sprite; // Allegro's own, for this mode
    tip_x = mouse_x_focus;
    tip_y = mouse_y_focus;
    for (int type = 0; type < BLOCK_TYPES; type++) {
        if (brush_pointer[type])
            destroy_bitmap(brush_pointer[type]);
        brush_pointer[type] = make_brush_pointer(type, arrow);
    }
}

// A pointer Allegro would draw itself would land on the screen between our
// copies: without the X server's pointer, the desktop's arrow is shown.
void show_pointer_on_screen(void)
{
    if (!have_mouse)
        return;
    make_brush_pointers();
    enable_hardware_cursor();
    show_mouse(screen);
    pointer_drawn = (gfx_capabilities & GFX_HW_CURSOR) != 0;
    if (!pointer_drawn) {
        show_mouse(NULL);
        show_os_cursor(MOUSE_CURSOR_ARROW);
    }
    pointer_shown = -1;
    update_pointer();
}

void hide_pointer_ending_stroke(void)
{
    if (!have_mouse)
        return;
    if (stroke_button) {
        stroke_button = 0;
        history_release();
    }
    selecting = 0;
    show_mouse(NULL);
}

void update_pointer(void)
{
    if (!pointer_drawn)
        return;
    int ox, oy;
    picture_origin(&ox, &oy);
    int x = mouse_x - ox, y = mouse_y - oy;
    int over_level = x >= 0 && x < LEVEL_COLS * CELL * SCALE && y >= 0 && y < LEVEL_H * SCALE;
    int want = over_level ? BRUSH : ARROW;
    if (want == pointer_shown)
        return;
    set_mouse_sprite(want != ARROW ? brush_pointer[want] : NULL);
    set_mouse_sprite_focus(tip_x, tip_y);
    pointer_shown = want;
}
