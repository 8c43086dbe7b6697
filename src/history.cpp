// Undo and redo. A step is the runs of grid bytes it changed, each run an
// offset and a length and then the bytes of the other side of the step: while
// the step is done they are the bytes before it, and an undo swaps them with
// the grid's, so that the step then holds the bytes after it, which a redo
// swaps back. Nothing is worked out again from what the grid holds, so an
// undo gives back exactly the bytes the step found.
//
// The grid is compared as a whole, columns 64..66 and row 40 included, so an
// undone load gives back the very bytes the load found. Runs that fewer than
// a run's head of unchanged bytes apart are joined, so no step costs more
// than a grid and one head: a whole-grid fill is one run of 2677 bytes where
// it was once 10 KB of changes, one a byte.
#include "history.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "level.h"
#include "message.h"
#include "sys_report.h"

#define GRID_BYTES ((int)sizeof LEVEL)
#define RUN_HEAD 4 // offset and length, two bytes each, low byte first

struct step {
    unsigned char *runs;
    size_t size;
};

static signed char marked[sizeof LEVEL];
static unsigned char scratch[GRID_BYTES + RUN_HEAD]; // a step's runs as they are found
// steps[oldest, done) are done, steps[done, kept) undone, for redo.
static struct step *steps;
static size_t steps_room, oldest, done, kept;
static size_t bytes_held;
static size_t limit = HISTORY_LIMIT;
static int told_full;
static int held;

static signed char *grid(void)
{
    return &LEVEL[0][0];
}

// What a step of size bytes takes: glibc's block for it (a size word,
// rounded up to 16 bytes, 32 at least), and its slot in steps[] twice, for
// the room the array keeps to grow into.
static size_t step_cost(size_t size)
{
    size_t block = (size + sizeof(size_t) + 15) / 16 * 16;
    return (block < 32 ? 32 : block) + 2 * sizeof(struct step);
}

static void drop_step(struct step *s)
{
    bytes_held -= step_cost(s->size);
    free(s->runs);
    s->runs = NULL;
}

static void drop_redo_steps(void)
{
    while (kept > done)
        drop_step(&steps[--kept]);
}

void history_clear(void)
{
    for (size_t i = oldest; i < kept; i++)
        drop_step(&steps[i]);
    oldest = done = kept = 0;
    told_full = 0;
}

void history_set_limit(size_t bytes)
{
    limit = bytes;
}

size_t history_bytes(void)
{
    return bytes_held;
}

// A history that cannot hold the new step is dropped whole: an undo that
// skipped the lost step would give back a grid that never was.
static void out_of_memory(void)
{
    sys_warn("out of memory for the undo history: it starts again from here");
    history_clear();
}

static void tell_full(void)
{
    if (told_full)
        return;
    told_full = 1;
    int mib = limit >= (size_t)1 << 20;
    char text[100];
    snprintf(text, sizeof text, "the undo history is full (%zu %s): its oldest steps are dropped",
             mib ? limit >> 20 : limit >> 10, mib ? "MiB" : "KiB");
    say("%s", text);
    sys_warn("%s", text);
}

// Drops the oldest steps until one of cost bytes fits under the bound.
static void make_room_for(size_t cost)
{
    while (done > oldest && bytes_held + cost > limit) {
        tell_full();
        drop_step(&steps[oldest++]);
    }
}

// A free slot at steps[done]; 0 when memory ran out. The dropped steps' slots
// at the front are taken back once they are as many as the live ones, so a
// full history moves each slot about once however long the session.
static int slot_for_a_step(void)
{
    if (done < steps_room)
        return 1;
    if (oldest > 0 && oldest >= done - oldest) {
        memmove(steps, steps + oldest, (done - oldest) * sizeof *steps);
        done -= oldest;
        kept = done;
        oldest = 0;
        return 1;
    }
    size_t room = steps_room ? steps_room : 64;
    if (steps_room) {
        if (room > SIZE_MAX / 2 / sizeof *steps)
            return 0;
        room *= 2;
    }
    void *p = realloc(steps, room * sizeof *steps);
    if (!p)
        return 0;
    steps = (struct step *)p;
    steps_room = room;
    return 1;
}

static size_t put_run(unsigned char *out, int at, int length)
{
    out[0] = (unsigned char)(at & 0xff);
    out[1] = (unsigned char)(at >> 8);
    out[2] = (unsigned char)(length & 0xff);
    out[3] = (unsigned char)(length >> 8);
    memcpy(out + RUN_HEAD, marked + at, (size_t)length);
    return RUN_HEAD + (size_t)length;
}

// The runs of bytes that differ between the mark and the grid, holding the
// mark's, into scratch; returns their size.
static size_t find_runs(void)
{
    const signed char *now = grid();
    size_t size = 0;
    int at = 0;
    while (at < GRID_BYTES) {
        if (now[at] == marked[at]) {
            at++;
            continue;
        }
        int end = at + 1; // past the last changed byte of the run
        for (int i = end; i < GRID_BYTES && i - end < RUN_HEAD; i++)
            if (now[i] != marked[i])
                end = i + 1;
        size += put_run(scratch + size, at, end - at);
        at = end;
    }
    return size;
}

static void swap_with_grid(struct step *s)
{
    for (size_t i = 0; i < s->size;) {
        unsigned char *run = s->runs + i;
        int at = run[0] | run[1] << 8, length = run[2] | run[3] << 8;
        signed char *g = grid() + at;
        unsigned char *b = run + RUN_HEAD;
        for (int k = 0; k < length; k++) {
            signed char was = g[k];
            g[k] = (signed char)b[k];
            b[k] = (unsigned char)was;
        }
        i += RUN_HEAD + (size_t)length;
    }
}

static void record_step(void)
{
    drop_redo_steps(); // a new change drops them
    size_t size = find_runs();
    size_t cost = step_cost(size);
    make_room_for(cost);
    unsigned char *runs = (unsigned char *)malloc(size);
    if (!runs || !slot_for_a_step()) {
        free(runs);
        out_of_memory();
        return;
    }
    memcpy(runs, scratch, size);
    steps[done++] = {runs, size};
    kept = done;
    bytes_held += cost;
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
    record_step();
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
    if (done == oldest)
        return 0;
    swap_with_grid(&steps[--done]);
    memcpy(marked, LEVEL, sizeof marked);
    return 1;
}

int history_redo(void)
{
    if (done == kept)
        return 0;
    swap_with_grid(&steps[done++]);
    memcpy(marked, LEVEL, sizeof marked);
    return 1;
}
