// Keyboard editing: the latch the program starts with, then do_move called
// frame by frame with key[] written directly, as the keyboard handler would
// leave it, and every frame's effect recorded.
#include "editing.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "history.h"
#include "level.h"
#include "message.h"
#include "resources.h"
#include "support/file_bytes.h"
#include "support/grid.h"
#include "support/temp_files.h"

namespace {

// One recorded call, with the arguments exactly as the editor passed them. run checks the four
// numbers and tells the sample by its address.
struct SoundCall {
    const SAMPLE *spl;
    int vol, pan, freq, loop;
};

// Calls past the 256th are still counted but not kept, so a reader must bound its index by this as
// well as by sound_count.
const int SOUND_LOG_MAX = 256;
SoundCall sound_log[SOUND_LOG_MAX];
int sound_count; // calls made since the last clear; may exceed the log

// Only the count goes back to 0. Older entries stay in the array, so an entry means something only
// while its index is below sound_count.
void clear_sound_log()
{
    sound_count = 0;
}

} // namespace

// Defined in the test binary, this play_sample takes precedence over
// liballeg's for every call from quorled_core (same C linkage as Allegro's):
// each call is recorded instead of played, so tests see exactly which sounds
// the editor started.
extern "C" int play_sample(const SAMPLE *spl, int vol, int pan, int freq, int loop)
{
    // The bound is tested before the store and the count rises either way, so an overflowing log
    // loses detail but sound_count stays exact.
    if (sound_count < SOUND_LOG_MAX) sound_log[sound_count] = SoundCall{spl, vol, pan, freq, loop};
    sound_count++;
    // Allegro returns a voice number here and a negative value on failure, so 0 reads as a sound
    // that started.
    return 0;
}

namespace {

// 0x55 is 85, a value no case puts in a cell, so a stray write of a block type into the spare
// bytes shows up in a comparison of whole grids.
const signed char GUARD = 0x55; // columns 64..66 and row 40: never touched

// Taken by a static initialiser, before main and so before any test has
// pressed a key: the latch the program starts with.
const int KEYON_AT_LOAD = KEYON, KEYTIME_AT_LOAD = KEYTIME;

TEST(EditingStart, LatchStartsOpen)
{
    // The live KEYON and KEYTIME would show what earlier tests left behind, so the copies taken at
    // load are checked instead.
    EXPECT_EQ(KEYON_AT_LOAD, 0);
    EXPECT_EQ(KEYTIME_AT_LOAD, 0);
}

// Only the addresses matter: the fixture puts them into SFX and the recorder compares pointers, so
// the samples need no sound data.
SAMPLE PLACE_DUMMY, ERASE_DUMMY;

// A key kept down over a range of frames. {KEY_LEFT, 6, 7} is down in frames 6 and 7 and up in all
// others.
struct Hold {
    int key;
    int first, last; // frames, counted from 1, both included
};

// Column comes first here, while the grids are indexed row first: {63, 2, 3} is the value 3 at
// c[2][63].
struct Cell {
    int col, row, value;
};

struct Timeline {
    std::string name;
    int x, y;                // cursor at the start
    std::vector<Cell> cells; // on an otherwise empty grid
    int sound;               // SND_SOUNDENABLE
    std::vector<Hold> holds;
    int frames;
    int end_x, end_y;
    // Laid over the starting cells, so an empty list means the grid ends as it began, even if it
    // changed on the way as in "0404".
    std::vector<Cell> end_cells; // cells that differ from the start at the end
    // Runs parallel to actions: entry i is the frame in which letter i happened.
    std::vector<int> action_frames;
    // One letter an action: L R U D a move, 0..6 the value written under the
    // cursor.
    const char *actions;
};

Grid start_grid(const std::vector<Cell> &cells)
{
    Grid g;
    // The loop goes one row past the cells, to row 40, so the guard bytes cover that row as well
    // as the spare columns.
    for (int r = 0; r <= LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_ROW_BYTES; c++)
            g.c[r][c] = (r < LEVEL_ROWS && c < LEVEL_COLS) ? 0 : GUARD;
    // Cells go in without a bounds check, so a case must keep them inside 40 rows and 64 columns.
    // If a cell is listed twice the later value wins.
    for (const Cell &cell : cells)
        g.c[cell.row][cell.col] = (signed char)cell.value;
    return g;
}

// Compares the guard bytes along with the cells, so a write outside the 64 by 40 area counts as a
// difference.
bool same(const Grid &a, const Grid &b)
{
    return memcmp(a.c, b.c, sizeof a.c) == 0;
}

// Gives a case a known start whatever the one before left. The brush, the undo history and SFX are
// not touched; tests that need them set them up themselves.
void reset_state(int x, int y, const Grid &g, int sound)
{
    // Allegro declares key[] volatile, hence the cast. Its entries are one byte each, so KEY_MAX
    // is also the size in bytes.
    memset((void *)key, 0, KEY_MAX);
    // A latch left closed by the previous case would swallow the first frames of this one and
    // shift every expected action frame.
    KEYON = 0;
    KEYTIME = 0;
    set_level(g);
    XPOS = x;
    YPOS = y;
    SND_SOUNDENABLE = sound;
    clear_sound_log();
}

// Builds the keyboard afresh for one frame, so a key whose range is over counts as released
// without an explicit key-up.
void set_keys(const std::vector<Hold> &holds, int frame)
{
    memset((void *)key, 0, KEY_MAX);
    for (const Hold &h : holds)
        if (frame >= h.first && frame <= h.last)
            key[h.key] = 1;
}

// What a run really did, in the same form as the expectations of Timeline. faults collects broken
// rules that hold in every frame, and must end up empty.
struct Trace {
    std::vector<int> action_frames;
    std::string actions;
    std::string sounds; // "<frame>P " for a place sound, "<frame>E " for an erase sound
    std::vector<std::string> faults;
};

// What one call did, as the letter of the Timeline's actions, or '?'.
char action_letter(int x0, int y0, const Grid &before, const Grid &after)
{
    // The action is worked out from its effect alone: either the cursor moved one step and the
    // grid is unchanged, or the cursor stayed and one cell changed.
    int dx = XPOS - x0, dy = YPOS - y0;
    if (same(before, after)) {
        if (dx == -1 && dy == 0) return 'L';
        if (dx == 1 && dy == 0) return 'R';
        if (dx == 0 && dy == -1) return 'U';
        if (dx == 0 && dy == 1) return 'D';
        // Also reached when the latch closed with no visible effect. No expected string holds a
        // '?', so such an action fails the comparison.
        return '?';
    }
    if (dx || dy) return '?';
    // Copies the old grid and changes just the cursor's cell to its new value. If that equals the
    // new grid, no other byte changed.
    Grid expect = before;
    signed char v = after.c[y0][x0];
    expect.c[y0][x0] = v;
    // A written value must be one of the seven block types. A cell that became 10 is reported as
    // '?', not as a digit.
    if (!same(expect, after) || v < 0 || v > 6) return '?';
    return (char)('0' + v);
}

// Plays a timeline one do_move a frame and compares the state before and after each call. It
// asserts nothing itself; the caller judges the Trace.
Trace run(const Timeline &t)
{
    Grid g = start_grid(t.cells);
    reset_state(t.x, t.y, g, t.sound);
    Trace tr;
    for (int f = 1; f <= t.frames; f++) {
        set_keys(t.holds, f);
        // Taken before do_move, since every later check in this loop is a difference from these
        // values.
        int x0 = XPOS, y0 = YPOS, keyon0 = KEYON, sounds0 = sound_count;
        Grid before = current_grid();
        do_move();
        Grid after = current_grid();
        std::string at = std::to_string(f);
        // Looks only at the sounds this frame added, and stops at the end of the log because the
        // count can run past it.
        for (int i = sounds0; i < sound_count && i < SOUND_LOG_MAX; i++) {
            const SoundCall &s = sound_log[i];
            tr.sounds += at + (s.spl == &PLACE_DUMMY ? "P " : s.spl == &ERASE_DUMMY ? "E " : "? ");
            // The editor must play at full volume (255), centred (128), at the sample's own speed
            // (1000) and without looping.
            if (s.vol != 255 || s.pan != 128 || s.freq != 1000 || s.loop != 0)
                tr.faults.push_back("frame " + at + ": play_sample(" + std::to_string(s.vol) + ", " +
                                    std::to_string(s.pan) + ", " + std::to_string(s.freq) + ", " +
                                    std::to_string(s.loop) + ")");
        }
        // The latch going from open to closed marks an action. In any other frame the cursor, the
        // grid and the sound count must stand still, which the else branch checks.
        if (!keyon0 && KEYON) {
            tr.action_frames.push_back(f);
            tr.actions += action_letter(x0, y0, before, after);
        } else if (XPOS != x0 || YPOS != y0 || !same(before, after) || sound_count != sounds0)
            tr.faults.push_back("frame " + at + ": a change without the latch closing");
        // After a frame the latch may be open with its timer at 0, or closed with the timer in
        // 1..5. A mixture, such as open with a running timer, is a fault.
        if (!((KEYON == 0 && KEYTIME == 0) || (KEYON == 1 && KEYTIME >= 1 && KEYTIME <= 5)))
            tr.faults.push_back("frame " + at + ": latch KEYON " + std::to_string(KEYON) +
                                " KEYTIME " + std::to_string(KEYTIME));
    }
    return tr;
}

// Derives the sounds from the edits, so the table needn't list them: moves are silent, a 0 erases,
// other digits place. "0404" in frames 1, 7, 13, 19 gives "1E 7P 13E 19P ".
std::string expected_sounds(const Timeline &t)
{
    std::string s;
    if (!t.sound) return s;
    // Stops at the shorter of the two lists. The terminator of actions ends the loop before an
    // index could pass it.
    for (size_t i = 0; i < t.action_frames.size() && t.actions[i]; i++) {
        char a = t.actions[i];
        if (a >= '0' && a <= '6')
            s += std::to_string(t.action_frames[i]) + (a == '0' ? "E " : "P ");
    }
    return s;
}

// Every key entry that no editing row reads.
std::vector<Hold> all_inert_keys(int first, int last)
{
    // The keys that move, edit, load or save. Z, Y, R and F are not here and so get held as inert
    // keys, which is right only while use_more_keys is off.
    const int acting[] = {KEY_LEFT,  KEY_RIGHT, KEY_UP,    KEY_DOWN,  KEY_4_PAD, KEY_6_PAD,
                          KEY_8_PAD, KEY_2_PAD, KEY_BACKSPACE, KEY_1, KEY_2,  KEY_3,
                          KEY_4,     KEY_5,     KEY_6,     KEY_L,     KEY_S};
    std::vector<Hold> holds;
    // Starts at 1 because Allegro's key codes do; entry 0 belongs to no key.
    for (int k = 1; k < KEY_MAX; k++) {
        bool reads = false;
        for (int a : acting) reads |= a == k;
        if (!reads) holds.push_back({k, first, last});
    }
    return holds;
}

// Swaps the two editor sounds for the dummies and puts them back afterwards. It does not prepare
// grid, cursor or keys, so a test calls reset_state before its first do_move.
class Editing : public ::testing::Test {
  protected:
    SAMPLE *saved_sfx[2];
    int saved_sound;

    void SetUp() override
    {
        saved_sfx[0] = SFX[0];
        saved_sfx[1] = SFX[1];
        saved_sound = SND_SOUNDENABLE;
        SFX[0] = &PLACE_DUMMY;
        SFX[1] = &ERASE_DUMMY;
    }
    void TearDown() override
    {
        // Keys and latch are cleared here too, so that a test which ends with a key down does not
        // pass it on to the next one.
        memset((void *)key, 0, KEY_MAX);
        KEYON = 0;
        KEYTIME = 0;
        SFX[0] = saved_sfx[0];
        SFX[1] = saved_sfx[1];
        SND_SOUNDENABLE = saved_sound;
    }
};

// Guards the other tests' sound checks: if the editor's calls went to Allegro's own play_sample,
// nothing would be recorded here.
TEST_F(Editing, SoundSeamCatchesTheEditorsOwnCalls)
{
    reset_state(3, 4, start_grid({}), 1);
    key[KEY_1] = 1;
    do_move();
    // Has to stop the test on failure, because with no call made sound_log[0] would hold an older
    // entry.
    ASSERT_EQ(sound_count, 1);
    EXPECT_EQ(sound_log[0].spl, &PLACE_DUMMY);
}

TEST_F(Editing, ScriptedKeyTimelines)
{
    std::vector<Timeline> cases = {
        {"Right held 20 frames from column 10", 10, 0, {}, 1,
         {{KEY_RIGHT, 1, 20}}, 20, 14, 0, {}, {1, 7, 13, 19}, "RRRR"},
        // Left cannot act in column 0 and leaves the latch open for Right.
        {"Left and Right held from column 5 alternate between 0 and 1", 5, 3, {}, 1,
         {{KEY_LEFT, 1, 50}, {KEY_RIGHT, 1, 50}}, 50, 0, 3, {},
         {1, 7, 13, 19, 25, 31, 37, 43, 49}, "LLLLLRLRL"},
        {"Up at row 0 lets Down act", 3, 0, {}, 1,
         {{KEY_UP, 1, 13}, {KEY_DOWN, 1, 13}}, 13, 3, 1, {}, {1, 7, 13}, "DUD"},
        {"Right at column 63 lets a digit act, then nothing can", 63, 2, {}, 1,
         {{KEY_RIGHT, 1, 12}, {KEY_3, 1, 12}}, 12, 63, 2, {{63, 2, 3}}, {1}, "3"},
        {"Down at row 39 lets Backspace act", 20, 39, {{20, 39, 5}}, 1,
         {{KEY_DOWN, 1, 12}, {KEY_BACKSPACE, 1, 12}}, 12, 20, 39, {{20, 39, 0}}, {1}, "0"},
        {"last cell reached by Right and Down, never past it", 61, 37, {}, 1,
         {{KEY_RIGHT, 1, 40}, {KEY_DOWN, 1, 40}}, 40, 63, 39, {}, {1, 7, 13, 19}, "RRDD"},
        {"digits 2 and 5 on an empty cell alternate", 8, 8, {}, 1,
         {{KEY_2, 1, 25}, {KEY_5, 1, 25}}, 25, 8, 8, {{8, 8, 2}}, {1, 7, 13, 19, 25}, "25252"},
        {"Backspace and 4 on a 4 alternate", 9, 9, {{9, 9, 4}}, 1,
         {{KEY_BACKSPACE, 1, 19}, {KEY_4, 1, 19}}, 19, 9, 9, {}, {1, 7, 13, 19}, "0404"},
        {"sound off: the same edits, no sound", 9, 9, {{9, 9, 4}}, 0,
         {{KEY_BACKSPACE, 1, 19}, {KEY_4, 1, 19}}, 19, 9, 9, {}, {1, 7, 13, 19}, "0404"},
        // 3 on a 3 does nothing and keeps the latch open: 6 acts in frame 5,
        // and once the latch opens again 3 finds a 6 to replace.
        {"a digit on its own type leaves the latch open", 4, 4, {{4, 4, 3}}, 1,
         {{KEY_3, 1, 12}, {KEY_6, 5, 5}}, 12, 4, 4, {}, {5, 11}, "63"},
        {"Backspace on an empty cell leaves the latch open", 4, 4, {}, 1,
         {{KEY_BACKSPACE, 1, 10}, {KEY_1, 4, 4}}, 10, 4, 4, {}, {4, 10}, "10"},
        {"Backspace empties a 10", 2, 2, {{2, 2, 10}}, 1,
         {{KEY_BACKSPACE, 1, 1}}, 6, 2, 2, {{2, 2, 0}}, {1}, "0"},
        {"Backspace empties a -60", 2, 2, {{2, 2, -60}}, 1,
         {{KEY_BACKSPACE, 1, 1}}, 6, 2, 2, {{2, 2, 0}}, {1}, "0"},
        {"6 replaces a 10", 2, 2, {{2, 2, 10}}, 1, {{KEY_6, 1, 1}}, 6, 2, 2, {{2, 2, 6}}, {1}, "6"},
        {"1 replaces a -60", 2, 2, {{2, 2, -60}}, 1, {{KEY_1, 1, 1}}, 6, 2, 2, {{2, 2, 1}}, {1}, "1"},
        {"held 7 frames acts again in frame 7", 10, 1, {}, 1, {{KEY_RIGHT, 1, 7}}, 12, 12, 1, {},
         {1, 7}, "RR"},
        {"second tap within the latched frames is lost", 10, 1, {}, 1,
         {{KEY_RIGHT, 1, 1}, {KEY_LEFT, 2, 6}}, 12, 11, 1, {}, {1}, "R"},
        {"second tap still held when the latch opens acts", 10, 1, {}, 1,
         {{KEY_RIGHT, 1, 1}, {KEY_LEFT, 6, 7}}, 12, 10, 1, {}, {1, 7}, "RL"},
        {"keypad 4 moves left", 5, 5, {}, 1, {{KEY_4_PAD, 1, 1}}, 6, 4, 5, {}, {1}, "L"},
        {"keypad 6 moves right", 5, 5, {}, 1, {{KEY_6_PAD, 1, 1}}, 6, 6, 5, {}, {1}, "R"},
        {"keypad 8 moves up", 5, 5, {}, 1, {{KEY_8_PAD, 1, 1}}, 6, 5, 4, {}, {1}, "U"},
        {"keypad 2 moves down", 5, 5, {}, 1, {{KEY_2_PAD, 1, 1}}, 6, 5, 6, {}, {1}, "D"},
        {"keypad 6 at column 63 lets keypad 2 act", 63, 5, {}, 1,
         {{KEY_6_PAD, 1, 1}, {KEY_2_PAD, 1, 1}}, 6, 63, 6, {}, {1}, "D"},
        {"keypad 1 3 5 7 9 0 and main-row 7 8 9 0 do nothing", 5, 5, {}, 1,
         {{KEY_1_PAD, 1, 12}, {KEY_3_PAD, 1, 12}, {KEY_5_PAD, 1, 12}, {KEY_7_PAD, 1, 12},
          {KEY_9_PAD, 1, 12}, {KEY_0_PAD, 1, 12}, {KEY_7, 1, 12}, {KEY_8, 1, 12},
          {KEY_9, 1, 12}, {KEY_0, 1, 12}},
         12, 5, 5, {}, {}, ""},
        {"every other key held does nothing", 5, 5, {{5, 5, 2}}, 1, all_inert_keys(1, 12), 12, 5,
         5, {}, {}, ""},
        // The digit finds a new cell after every move and places only where
        // Right can no longer act.
        {"Right with 2 places only at the edge", 60, 0, {}, 1,
         {{KEY_RIGHT, 1, 30}, {KEY_2, 1, 30}}, 30, 63, 0, {{63, 0, 2}}, {1, 7, 13, 19}, "RRR2"},
        {"moves come before Backspace and digits", 6, 6, {{6, 6, 3}}, 1,
         {{KEY_DOWN, 1, 1}, {KEY_BACKSPACE, 1, 1}, {KEY_5, 1, 1}}, 6, 6, 7, {}, {1}, "D"},
        {"Backspace comes before digits, lower digits before higher", 6, 6, {{6, 6, 3}}, 1,
         {{KEY_6, 1, 13}, {KEY_1, 1, 13}, {KEY_BACKSPACE, 1, 1}}, 13, 6, 6, {{6, 6, 6}},
         {1, 7, 13}, "016"},
    };
    // A tap of up to six frames moves once: it is up again before the latch
    // opens.
    for (int held = 1; held <= 6; held++) {
        Timeline tap = {};
        tap.name = "tap of " + std::to_string(held) + (held == 1 ? " frame" : " frames");
        tap.x = 10;
        tap.y = 1;
        tap.sound = 1;
        tap.holds = {{KEY_RIGHT, 1, held}};
        tap.frames = 12;
        tap.end_x = 11;
        tap.end_y = 1;
        tap.action_frames = {1};
        tap.actions = "R";
        cases.push_back(tap);
    }
    for (const Timeline &t : cases) {
        SCOPED_TRACE(t.name);
        Trace tr = run(t);
        EXPECT_EQ(tr.action_frames, t.action_frames);
        EXPECT_EQ(tr.actions, t.actions);
        EXPECT_EQ(tr.sounds, expected_sounds(t));
        EXPECT_EQ(tr.faults, std::vector<std::string>());
        EXPECT_EQ(XPOS, t.end_x);
        EXPECT_EQ(YPOS, t.end_y);
        Grid want = start_grid(t.cells);
        for (const Cell &c : t.end_cells)
            want.c[c.row][c.col] = (signed char)c.value;
        Grid got = current_grid();
        for (int r = 0; r <= LEVEL_ROWS; r++)
            for (int c = 0; c < LEVEL_ROW_BYTES; c++)
                if (got.c[r][c] != want.c[r][c])
                    ADD_FAILURE() << "LEVEL[" << r << "][" << c << "] is " << (int)got.c[r][c]
                                  << ", expected " << (int)want.c[r][c];
    }
}

// ------------------------------------------------------------ L and S

class LoadSave : public Editing {
  protected:
    // A folder for this test alone, so L and S work on a real file without touching any level of
    // the user's.
    std::string dir;
    char saved_filename[sizeof FILENAME];

    void SetUp() override
    {
        Editing::SetUp();
        // Saved before the assertion below can leave SetUp. TearDown still runs after such a
        // failure and copies this buffer back.
        memcpy(saved_filename, FILENAME, sizeof FILENAME);
        dir = make_temp_dir("edit");
        ASSERT_FALSE(dir.empty());
        snprintf(FILENAME, sizeof FILENAME, "%s/level003.map", dir.c_str());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the files go first, then the name, then the base fixture's
        // state.
        remove_temp_dir(dir);
        memcpy(FILENAME, saved_filename, sizeof FILENAME);
        Editing::TearDown();
    }

    // Every block type, so the file has all 64 bytes in every line.
    static Grid all_types()
    {
        Grid g = start_grid({});
        // The values run through 0..6 along each row and shift by 5 from row to row. Row 9, column
        // 7 gives (45 + 7) % 7 = 3.
        for (int r = 0; r < LEVEL_ROWS; r++)
            for (int c = 0; c < LEVEL_COLS; c++)
                g.c[r][c] = (signed char)((r * 5 + c) % 7);
        return g;
    }

    // A file that can't be examined gives -1, which no expected size equals, so a save that wrote
    // nothing fails the test.
    long file_size()
    {
        struct stat st;
        return stat(FILENAME, &st) == 0 ? (long)st.st_size : -1;
    }

    // One frame with the key down. Releasing it does not open the latch, so a second press
    // straight after an action is ignored until five more frames have run.
    void press(int k)
    {
        key[k] = 1;
        do_move();
        key[k] = 0;
    }
};

TEST_F(LoadSave, SWritesTheFileAndChangesNothingElse)
{
    Grid g = all_types();
    reset_state(7, 9, g, 1);
    press(KEY_S);
    // 40 rows of 66 bytes: the 64 cells and two bytes more in each.
    EXPECT_EQ(file_size(), 2640);
    EXPECT_EQ(KEYON, 1);
    EXPECT_EQ(XPOS, 7);
    EXPECT_EQ(YPOS, 9);
    // The guard bytes are compared too, so saving must not leave anything in the spare columns.
    EXPECT_TRUE(same(current_grid(), g));
    EXPECT_EQ(sound_count, 0);
}

TEST_F(LoadSave, LReadsTheFileBackAndLeavesTheCursor)
{
    Grid g = all_types();
    reset_state(7, 9, g, 1);
    press(KEY_S);
    // The press was frame 1 of the latch; these five idle frames complete the six, and the L below
    // can act.
    for (int f = 0; f < 5; f++) do_move(); // let the latch open

    Grid edited = g;
    // Adding 1 modulo 7 gives a different value that is still a block type: 3 becomes 4 here, and
    // 6 wraps to 0 in the last cell. The two cells are the cursor's and the far corner.
    LEVEL[9][7] = edited.c[9][7] = (signed char)((g.c[9][7] + 1) % 7);
    LEVEL[39][63] = edited.c[39][63] = (signed char)((g.c[39][63] + 1) % 7);
    press(KEY_L);
    EXPECT_EQ(KEYON, 1);
    EXPECT_EQ(XPOS, 7);
    EXPECT_EQ(YPOS, 9);
    EXPECT_EQ(sound_count, 0);
    Grid got = current_grid();
    // Only the 40 by 64 cells are compared; the bytes beyond them are no part of what this test
    // asks of a load.
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLS; c++)
            ASSERT_EQ(got.c[r][c], g.c[r][c]) << "row " << r << " column " << c;
}

// Before every frame the file holds the saved grid and the grid's first cell
// a 9 that no file line gives: a load puts the saved value back, a save
// writes a file with that line a byte short. The modifiers must not matter.
TEST_F(LoadSave, HeldLAndSActEverySixthFrameAndLComesFirst)
{
    struct Case {
        const char *name;
        std::vector<int> keys;
        std::vector<int> loads, saves;
    } cases[] = {
        {"Shift+L held", {KEY_LSHIFT, KEY_L}, {1, 7, 13}, {}},
        {"Ctrl+S held", {KEY_LCONTROL, KEY_S}, {}, {1, 7, 13}},
        {"L and S held", {KEY_L, KEY_S}, {1, 7, 13}, {}},
    };
    Grid g = all_types();
    reset_state(0, 0, g, 1);
    // Called directly, not through S, so the reference file exists before any latch is involved.
    save_level();
    std::string saved = read_file(FILENAME);
    ASSERT_EQ(saved.size(), 2640u);
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset_state(30, 20, g, 1);
        std::vector<int> loads, saves;
        for (int f = 1; f <= 15; f++) {
            // Put back every frame, so a save in one frame can't be mistaken for a save in the
            // next.
            write_file(FILENAME, saved);
            LEVEL[0][0] = 9;
            for (int k : c.keys) key[k] = 1;
            do_move();
            // The saved first cell is 0, so finding it in place of the 9 means a load took place
            // in this frame.
            if (LEVEL[0][0] == g.c[0][0]) loads.push_back(f);
            if (read_file(FILENAME) != saved) saves.push_back(f);
        }
        EXPECT_EQ(loads, c.loads);
        EXPECT_EQ(saves, c.saves);
        EXPECT_EQ(XPOS, 30);
        EXPECT_EQ(YPOS, 20);
        EXPECT_EQ(sound_count, 0);
    }
}

// ------------------------------------------------- the keys beyond the thirteen

// Z, Y, R and F after the thirteen, under their latch; the history starts
// with three placed blocks, undone in turn by a held Z.
class MoreKeys : public Editing {
  protected:
    void SetUp() override
    {
        Editing::SetUp();
        enable_extra_keys();
        BRUSH = 1;
        history_clear();
    }
    void TearDown() override
    {
        disable_extra_keys();
        history_clear();
        Editing::TearDown();
    }
    // Frames as the editor runs them: each do_move one undo step.
    void frame()
    {
        history_mark();
        do_move();
        history_commit();
    }
    void place_as_a_step(int col, int type)
    {
        history_mark();
        LEVEL[0][col] = (signed char)type;
        history_commit();
    }
    // The frames, of 1..n, in which the latch closed.
    std::vector<int> frames_that_act(const std::vector<Hold> &holds, int n)
    {
        std::vector<int> acted;
        for (int f = 1; f <= n; f++) {
            set_keys(holds, f);
            int was = KEYON;
            frame();
            if (!was && KEYON)
                acted.push_back(f);
        }
        return acted;
    }
};

TEST_F(MoreKeys, UndoRedoAndFillActUnderTheLatchAsTheOtherKeysDo)
{
    // With Z held, frame 1 takes away the 6, frame 7 the 5 and frame 13 the 4. In the row with Y
    // and F, Y finds nothing to redo and F fills the empty area around the cursor, which leaves 4,
    // 5, 6 alone and makes the one sound.
    const struct {
        const char *what;
        std::vector<Hold> holds;
        std::vector<int> action_frames;
        std::vector<signed char> cells; // LEVEL[0][0..2] at the end
        int sounds;
    } cases[] = {
        {"Z held undoes a step every sixth frame", {{KEY_Z, 1, 13}}, {1, 7, 13}, {0, 0, 0}, 0},
        {"Z, then Y: redone in order", {{KEY_Z, 1, 7}, {KEY_Y, 13, 19}}, {1, 7, 13, 19},
         {4, 5, 6}, 0},
        {"Y with nothing undone leaves the latch to the next row", {{KEY_Y, 1, 1}, {KEY_F, 1, 1}},
         {1}, {4, 5, 6}, 1},
        {"a Ctrl+Z is a Z", {{KEY_LCONTROL, 1, 1}, {KEY_Z, 1, 1}}, {1}, {4, 5, 0}, 0},
        {"an arrow comes first", {{KEY_RIGHT, 1, 1}, {KEY_Z, 1, 1}}, {1}, {4, 5, 6}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The grid is emptied before the history is cleared, so that emptying it is not itself a
        // step Z could undo.
        reset_state(3, 3, start_grid({}), 1);
        history_clear();
        // Three separate steps, writing 4, 5 and 6 into the first three cells of the top row.
        for (int col = 0; col < 3; col++) {
            history_mark();
            LEVEL[0][col] = (signed char)(4 + col);
            history_commit();
        }
        std::vector<int> acted;
        for (int f = 1; f <= 20; f++) {
            set_keys(c.holds, f);
            // The same sign of an action as in run: the latch was open before the frame and is
            // closed after it.
            int was = KEYON;
            frame();
            if (!was && KEYON) acted.push_back(f);
        }
        EXPECT_EQ(acted, c.action_frames);
        EXPECT_EQ(std::vector<signed char>(LEVEL[0], LEVEL[0] + 3), c.cells);
        EXPECT_EQ(sound_count, c.sounds);
    }
}

// The grid as rows of characters: '.' empty, a digit a block, 'x' a byte
// that is no block type (10, as a short line leaves).
void draw_rows(const std::vector<std::string> &rows)
{
    // Clears the spare bytes as well. Rows may be short or few; whatever they do not cover stays
    // empty.
    memset(LEVEL, 0, sizeof LEVEL);
    for (size_t r = 0; r < rows.size(); r++)
        for (size_t c = 0; c < rows[r].size(); c++)
            LEVEL[r][c] = rows[r][c] == '.' ? 0 : rows[r][c] == 'x' ? 10 : rows[r][c] - '0';
}

// Reads the top left corner back in the notation of draw_rows. A value outside that notation gives
// another character, 11 a ';' for example, and so fails the comparison.
std::vector<std::string> rows_now(size_t n, size_t width)
{
    std::vector<std::string> out;
    for (size_t r = 0; r < n; r++) {
        std::string row;
        for (size_t c = 0; c < width; c++) {
            signed char v = LEVEL[r][c];
            row += v == 0 ? '.' : v == 10 ? 'x' : (char)('0' + v);
        }
        out.push_back(row);
    }
    return out;
}

TEST(FloodFill, FillsTheJoinedCellsOfTheSameValueOnly)
{
    // In the second case the fill goes from (0,0) to (1,0) and down to (1,1). The two blocks in
    // the bottom row touch (1,1) only at its corners and keep their 2.
    const struct {
        const char *what;
        int col, row, type;
        std::vector<std::string> before, after;
    } cases[] = {
        {"a room bounded by walls; diagonals do not join", 1, 1, 3,
         {"22222.", "2...2.", "2.2.2.", "22222.", "....2."},
         {"22222.", "23332.", "23232.", "22222.", "....2."}},
        {"the walls themselves, through four neighbours", 0, 0, 5,
         {"22.", ".2.", "2.2"}, {"55.", ".5.", "2.2"}},
        {"bytes that are no block type fill as a value of their own", 0, 0, 4,
         {"xx1", "x.1"}, {"441", "4.1"}},
        {"the brush already there: nothing", 0, 0, 2, {"22", "2."}, {"22", "2."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        draw_rows(c.before);
        flood_fill(c.col, c.row, c.type);
        EXPECT_EQ(rows_now(c.after.size(), c.after[0].size()), c.after);
    }
    // An empty grid fills whole, the room beyond the cells untouched.
    memset(LEVEL, 0, sizeof LEVEL);
    LEVEL[5][64] = 10;
    // Started in the last corner, the fill has to reach all 2560 cells, including those farthest
    // away in row 0 and column 0.
    flood_fill(63, 39, 6);
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int col = 0; col < LEVEL_COLS; col++)
            ASSERT_EQ(LEVEL[r][col], 6) << r << "," << col;
    EXPECT_EQ(LEVEL[5][64], 10);
    // This byte holds 0, the very value being replaced, so a fill that stepped below row 39 would
    // turn it into 6.
    EXPECT_EQ(LEVEL[40][0], 0);
    // There is no fixture here to reset the grid, so the test empties it for the next one.
    memset(LEVEL, 0, sizeof LEVEL);
}

TEST_F(MoreKeys, FNeedsAnotherValueUnderTheCursorAndIsOneStep)
{
    // The two blocks in the top row are joined and the cursor is on the second. The third, at
    // column 2 of row 1, touches them only diagonally and must survive the fill.
    reset_state(1, 0, start_grid({{0, 0, 2}, {1, 0, 2}, {2, 1, 2}}), 1);
    BRUSH = 2;
    // Stays down over both frames. The first does nothing and leaves the latch open, so the second
    // can act at once.
    key[KEY_F] = 1;
    frame();
    EXPECT_EQ(KEYON, 0) << "the cell holds the brush: nothing, latch open";
    EXPECT_EQ(sound_count, 0);
    BRUSH = 3;
    frame();
    EXPECT_EQ(KEYON, 1);
    EXPECT_EQ(rows_now(2, 4), (std::vector<std::string>{"33..", "..2."}));
    EXPECT_EQ(sound_count, 1);
    EXPECT_EQ(sound_log[0].spl, &PLACE_DUMMY);
    key[KEY_F] = 0;
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(rows_now(2, 4), (std::vector<std::string>{"22..", "..2."}));
    // Both filled cells came back with the single undo above, so there must be nothing left to
    // undo.
    EXPECT_FALSE(history_undo()) << "the fill was more than one step";
}

TEST_F(MoreKeys, APressOfADigitPicksTheBrushWhateverTheLatch)
{
    reset_state(0, 0, start_grid({}), 1);
    // The frames run on from one another. In frame 2 the new 5 becomes the brush although the
    // latch is still closed from placing the 3; letting go of 3 in frame 4 is no press and changes
    // nothing.
    const struct {
        std::vector<int> held;
        int brush;
    } frames[] = {
        {{KEY_3}, 3},          // placed, latch closed
        {{KEY_3, KEY_5}, 5},   // 5 pressed while the latch is closed
        {{KEY_3, KEY_5}, 5},   // held: no new press
        {{KEY_5}, 5},
        {{KEY_5, KEY_2}, 2},
        {{}, 2},
        {{KEY_7}, 2},          // no block key
    };
    for (size_t f = 0; f < sizeof frames / sizeof frames[0]; f++) {
        memset((void *)key, 0, KEY_MAX);
        for (int k : frames[f].held) key[k] = 1;
        // Called every frame and apart from do_move, so it sees a press even in the frames where
        // the latch holds back editing.
        pick_brush();
        frame();
        EXPECT_EQ(BRUSH, frames[f].brush) << "frame " << f + 1;
    }
}

// The keys that joined them: Shift+Z redoes as Y does, Home, End, Page Up and
// Page Down move the cursor to an edge, P picks the brush; all under the
// latch, tested after the thirteen, and a key whose action cannot happen
// (nothing to redo, the cursor at that edge already) leaves the latch open.
TEST_F(MoreKeys, ShiftZRedoesEdgeKeysMoveAndPPicksUnderTheLatch)
{
    const struct {
        const char *what;
        int x, y;
        int steps; // blocks placed at (0..2, 0) before, a step each
        std::vector<Hold> holds;
        std::vector<int> action_frames;
        std::vector<signed char> cells; // LEVEL[0][0..2] at the end
        int end_x, end_y, brush;
        const char *message;
    } cases[] = {
        {"Shift+Z redoes what Z undid", 3, 3, 3,
         {{KEY_Z, 1, 7}, {KEY_LSHIFT, 13, 13}, {KEY_Z, 13, 13}}, {1, 7, 13}, {4, 5, 0}, 3, 3, 1, ""},
        {"Ctrl+Shift+Z too, with the right Shift", 3, 3, 3,
         {{KEY_Z, 1, 1}, {KEY_LCONTROL, 7, 7}, {KEY_RSHIFT, 7, 7}, {KEY_Z, 7, 7}}, {1, 7},
         {4, 5, 6}, 3, 3, 1, ""},
        {"Shift+Z with nothing undone: the latch left to the next row", 3, 3, 3,
         {{KEY_LSHIFT, 1, 1}, {KEY_Z, 1, 1}, {KEY_END, 1, 1}}, {1}, {4, 5, 6}, 63, 3, 1,
         "nothing to redo"},
        {"Z with nothing to undo says so", 3, 3, 0, {{KEY_Z, 1, 20}}, {}, {0, 0, 0}, 3, 3, 1,
         "nothing to undo"},
        {"End held moves once: at the edge it cannot act", 5, 5, 3, {{KEY_END, 1, 20}}, {1},
         {4, 5, 6}, 63, 5, 1, ""},
        {"Home, Page Up and Page Down", 5, 5, 3,
         {{KEY_HOME, 1, 1}, {KEY_PGDN, 7, 7}, {KEY_PGUP, 13, 13}}, {1, 7, 13}, {4, 5, 6}, 0, 0, 1,
         ""},
        {"Home and End held: they take turns every sixth frame", 5, 5, 3,
         {{KEY_HOME, 1, 13}, {KEY_END, 1, 13}}, {1, 7, 13}, {4, 5, 6}, 0, 5, 1, ""},
        {"Home in column 0 leaves the latch to Page Down", 0, 5, 3,
         {{KEY_HOME, 1, 1}, {KEY_PGDN, 1, 1}}, {1}, {4, 5, 6}, 0, 39, 1, ""},
        {"an arrow comes first", 5, 5, 3, {{KEY_RIGHT, 1, 1}, {KEY_END, 1, 1}}, {1}, {4, 5, 6}, 6, 5,
         1, ""},
        {"P picks block 5, silently, again every sixth frame", 1, 0, 3, {{KEY_P, 1, 7}}, {1, 7},
         {4, 5, 6}, 1, 0, 5, "brush: block 5"},
        {"P on an empty cell picks the empty cell", 9, 9, 3, {{KEY_P, 1, 1}}, {1}, {4, 5, 6}, 9, 9, 0,
         "brush: block 0 (empty)"},
        {"a moving key comes before P", 1, 0, 3, {{KEY_PGDN, 1, 1}, {KEY_P, 1, 1}}, {1}, {4, 5, 6}, 1,
         39, 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state(c.x, c.y, start_grid({}), 1);
        BRUSH = 1;
        say_until_edit("%s", ""); // no message
        history_clear();
        for (int col = 0; col < c.steps; col++)
            place_as_a_step(col, 4 + col);
        EXPECT_EQ(frames_that_act(c.holds, 20), c.action_frames);
        EXPECT_EQ(std::vector<signed char>(LEVEL[0], LEVEL[0] + 3), c.cells);
        EXPECT_EQ(XPOS, c.end_x);
        EXPECT_EQ(YPOS, c.end_y);
        EXPECT_EQ(BRUSH, c.brush);
        EXPECT_EQ(sound_count, 0) << "none of them makes a sound";
        EXPECT_STREQ(message_text(), c.message);
    }
}

// A cell that holds no block type looks empty, and P takes it as such.
TEST_F(MoreKeys, PTakesAValueThatIsNoBlockTypeAsTheEmptyCell)
{
    for (signed char value : {10, -60, 7}) {
        reset_state(2, 2, start_grid({{2, 2, value}}), 1);
        BRUSH = 3;
        key[KEY_P] = 1;
        frame();
        EXPECT_EQ(BRUSH, 0) << (int)value;
    }
}

// The keys on a selection, frame by frame on a small drawing: Shift with
// any move selects from where the first Shift move began, a move without
// Shift or V ends it; C, X, V, Delete, F and O act under the latch, each an
// undo step of its own with its sound, and say what they did; a key whose
// action changes nothing leaves the latch open. The clipboard here has no
// X display: a paste is done at once.
TEST_F(MoreKeys, TheRegionKeysActOnTheSelectionUnderTheLatch)
{
    const std::vector<std::string> DRAWING = {"111111", "123451", "111111", "......"};
    const struct {
        const char *what;
        int x, y, brush;
        std::vector<Hold> holds;
        std::vector<int> action_frames;
        std::vector<std::string> after; // the drawing's four rows
        int end_x, end_y;
        const char *sounds; // P a place sound, E an erase sound, in order
        const char *message;
    } cases[] = {
        {"Shift+Right, Shift+Down select 2 x 2; Delete empties it", 1, 1, 1,
         {{KEY_LSHIFT, 1, 7}, {KEY_RIGHT, 1, 1}, {KEY_DOWN, 7, 7}, {KEY_DEL, 13, 13}}, {1, 7, 13},
         {"111111", "1..451", "1..111", "......"}, 2, 2, "E", "emptied 2 x 2"},
        {"a move without Shift ends it: Delete empties the cursor's cell alone", 1, 1, 1,
         {{KEY_LSHIFT, 1, 1}, {KEY_RIGHT, 1, 1}, {KEY_RIGHT, 7, 7}, {KEY_DEL, 13, 13}},
         {1, 7, 13}, {"111111", "123.51", "111111", "......"}, 3, 1, "E", ""},
        {"keypad 2 and Home with the right Shift; F fills the selection", 1, 0, 3,
         {{KEY_RSHIFT, 1, 7}, {KEY_2_PAD, 1, 1}, {KEY_HOME, 7, 7}, {KEY_F, 13, 13}}, {1, 7, 13},
         {"331111", "333451", "111111", "......"}, 0, 1, "P", "filled 2 x 2 with block 3"},
        {"O outlines 3 x 3 with its border only; again it changes nothing", 0, 1, 6,
         {{KEY_LSHIFT, 1, 19}, {KEY_RIGHT, 1, 1}, {KEY_RIGHT, 7, 7}, {KEY_DOWN, 13, 13},
          {KEY_DOWN, 19, 19}, {KEY_O, 25, 25}, {KEY_O, 31, 31}},
         {1, 7, 13, 19, 25}, {"111111", "666451", "616111", "666..."}, 2, 3, "P",
         "outlined 3 x 3 with block 6"},
        {"Backspace and the digits keep to the cursor's cell; Delete takes both", 0, 0, 1,
         {{KEY_LSHIFT, 1, 1}, {KEY_RIGHT, 1, 1}, {KEY_BACKSPACE, 7, 7}, {KEY_5, 13, 13},
          {KEY_DEL, 19, 19}},
         {1, 7, 13, 19}, {"..1111", "123451", "111111", "......"}, 1, 0, "EPE", "emptied 2 x 1"},
        {"Ctrl+X cuts, a move, Ctrl+V pastes at the cursor: the region moved", 1, 1, 1,
         {{KEY_LSHIFT, 1, 1}, {KEY_RIGHT, 1, 1}, {KEY_LCONTROL, 7, 7}, {KEY_X, 7, 7},
          {KEY_DOWN, 13, 13}, {KEY_RCONTROL, 19, 19}, {KEY_V, 19, 19}},
         {1, 7, 13, 19}, {"111111", "1..451", "112311", "......"}, 2, 2, "EP",
         "pasted 2 x 1 at 2, 2"},
        {"C copies silently; V pastes and ends the selection", 3, 1, 1,
         {{KEY_LSHIFT, 1, 13}, {KEY_RIGHT, 1, 1}, {KEY_C, 7, 7}, {KEY_DOWN, 13, 13},
          {KEY_V, 19, 19}, {KEY_DEL, 25, 25}},
         {1, 7, 13, 19, 25}, {"111111", "123451", "1111.5", "......"}, 4, 2, "PE",
         "pasted 2 x 1 at 4, 2"},
        {"O without a selection says how; Delete on empty cells leaves the latch open", 0, 3, 1,
         {{KEY_O, 1, 1}, {KEY_LSHIFT, 7, 7}, {KEY_RIGHT, 7, 7}, {KEY_DEL, 13, 13}}, {7},
         {"111111", "123451", "111111", "......"}, 1, 3, "",
         "O outlines a selection: hold Shift as you move to select"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state(c.x, c.y, start_grid({}), 1);
        draw_rows(DRAWING);
        history_clear();
        end_selection(&SEL);
        say_until_edit("%s", "");
        BRUSH = c.brush;
        EXPECT_EQ(frames_that_act(c.holds, 31), c.action_frames);
        EXPECT_EQ(rows_now(4, 6), c.after);
        EXPECT_EQ(XPOS, c.end_x);
        EXPECT_EQ(YPOS, c.end_y);
        std::string sounds;
        for (int i = 0; i < sound_count && i < SOUND_LOG_MAX; i++)
            sounds += sound_log[i].spl == &PLACE_DUMMY ? 'P' : 'E';
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_STREQ(message_text(), c.message);
        size_t undone = 0;
        while (history_undo())
            undone++;
        EXPECT_EQ(undone, sounds.size()) << "an edit a step";
        EXPECT_EQ(rows_now(4, 6), DRAWING);
    }
    end_selection(&SEL);
}

// L and S say what they did: the file's name, or the failure in the very
// words of its line on stderr.
TEST(LoadAndSave, SayWhatTheyDid)
{
    std::string dir = make_temp_dir("saying"), filename_was = FILENAME;
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(mkdir((dir + "/folder.map").c_str(), 0755), 0);
    write_file(dir + "/there.map", std::string(40, ' ') + "\r\n");
    const struct {
        const char *file;
        int key;
        const char *message; // NULL: the stderr line's words
    } cases[] = {
        {"new.map", KEY_S, "saved new.map"},
        {"there.map", KEY_L, "loaded there.map"},
        {"missing.map", KEY_L, "nothing to load: missing.map does not exist"},
        {"folder.map", KEY_L, NULL},
        {"no/such/folder.map", KEY_S, NULL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = dir + "/" + c.file;
        snprintf(FILENAME, sizeof FILENAME, "%s", path.c_str());
        reset_state(0, 0, start_grid({}), 0);
        key[c.key] = 1;
        testing::internal::CaptureStderr();
        do_move();
        std::string err = testing::internal::GetCapturedStderr();
        if (c.message) {
            EXPECT_EQ(err, "");
            EXPECT_STREQ(message_text(), c.message);
        } else {
            EXPECT_EQ(err, "quorled: " + std::string(message_text()) + "\n");
            EXPECT_NE(strstr(message_text(), path.c_str()), nullptr) << message_text();
        }
    }
    memset((void *)key, 0, KEY_MAX);
    snprintf(FILENAME, sizeof FILENAME, "%s", filename_was.c_str());
    remove_temp_dir(dir);
}

} // namespace
