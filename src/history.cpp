// Undo and redo: one array of changed bytes, and the steps as runs of it.
// The grid is compared as a whole, columns 64..66 and row 40 included, so an
// undone load gives back the very bytes the load found.
#include "history.h"

#include <stdlib.h>
#include <string.h>

#include "level.h"
#include "sys_report.h"

#define GRID_BYTES ((int)sizeof LEVEL)

struct change {
    unsigned short at; // byte offset in LEVEL
    signed char before, after;
};

struct step {
    int first, count; // its run in changes[]
};

static signed char marked[sizeof LEVEL];
static struct change *changes;
static int changes_room;
static struct step *steps;
static int steps_used, steps_room; // steps_used: the steps not undone
static int steps_kept;             // steps_used plus the undone ones, for redo
static int held;

static signed char *grid(void)
{
    return &LEVEL[0][0];
}

void history_clear(void)
{
    steps_used = steps_kept = 0;
}

// Grows an array to hold at least `need` items; 0 when memory ran out.
static int make_room(void **array, int *room, int need, size_t item)
{
    if (need <= *room)
        return 1;
    int grown = *room ? *room : 64;
    while (grown < need)
        grown *= 2;
    void *p = realloc(*array, (size_t)grown * item);
    if (!p)
        return 0;
    *array = p;
    *room = grown;
    return 1;
}

static int changed_bytes(void)
{
    int n = 0;
    for (int i = 0; i < GRID_BYTES; i++)
        n += grid()[i] != marked[i];
    return n;
}

// A history that cannot hold the new step is dropped whole: an undo that
// skipped the lost step would give back a grid that never was.
static void out_of_memory(void)
{
    sys_warn("out of memory for the undo history: it starts again from here");
    history_clear();
}

static void record_step(int count)
{
    steps_kept = steps_used; // a new change drops the redo steps
    int first = steps_used ? steps[steps_used - 1].first + steps[steps_used - 1].count : 0;
    if (!make_room((void **)&changes, &changes_room, first + count, sizeof *changes) ||
        !make_room((void **)&steps, &steps_room, steps_used + 1, sizeof *steps)) {
        out_of_memory();
        return;
    }
    struct change *c = changes + first;
    for (int i = 0; i < GRID_BYTES; i++)
        if (grid()[i] != marked[i])
            *c++ = {(unsigned short)i, marked[i], grid()[i]};
    steps[steps_used++] = {first, count};
    steps_kept = steps_used;
}

void history_mark(void)
{
    if (!held)
        memcpy(marked, LEVEL, sizeof marked);
}

void history_commit(void)
{
    if (held || memcmp(marked, LEVEL, sizeof marked) == 0)
        return;
    record_step(changed_bytes());
    memcpy(marked, LEVEL, sizeof marked);
}

void history_hold(void)
{
    history_mark();
    held = 1;
}

void history_release(void)
{
    held = 0;
    history_commit();
}

int history_held(void)
{
    return held;
}

int history_undo(void)
{
    if (steps_used == 0)
        return 0;
    const struct step *s = &steps[--steps_used];
    for (int i = s->count - 1; i >= 0; i--)
        grid()[changes[s->first + i].at] = changes[s->first + i].before;
    memcpy(marked, LEVEL, sizeof marked);
    return 1;
}

int history_redo(void)
{
    if (steps_used == steps_kept)
        return 0;
    const struct step *s = &steps[steps_used++];
    for (int i = 0; i < s->count; i++)
        grid()[changes[s->first + i].at] = changes[s->first + i].after;
    memcpy(marked, LEVEL, sizeof marked);
    return 1;
}
