// Checks of the resource files, run before the library's loaders see them:
// those loaders trust every size and count in a file, so a damaged one makes
// them crash, free twice or allocate without end. A check walks the file the
// way its loader will and accepts it only when the loader reads it whole,
// nothing it holds fails when used, and the loader's allocations stay within
// the bounds below.
#ifndef QUORLED_RES_CHECK_H
#define QUORLED_RES_CHECK_H

// Bounds, far above what the editor needs (pictures of 640 x 480 at most,
// an 8 x 8 font, sounds of a fraction of a second).
#define RES_MAX_FILE_BYTES (16L << 20)   // size of any resource file
#define RES_MAX_UNPACKED (64L << 20)     // datafile bytes read after unpacking
#define RES_MAX_MEMORY (96L << 20)       // what the loader may allocate for one file
#define RES_MAX_PICTURE_SIDE 4096        // width and height of pictures and bitmaps
#define RES_MAX_GLYPH_SIDE 1024          // width and height of one glyph
#define RES_MAX_SAMPLE_RATE 192000       // samples a second of a WAV
#define RES_MAX_NESTING 8                // datafiles within datafiles

// Each returns NULL when load_datafile, load_wav or load_pcx reads the file
// at path correctly, or else a short reason ("it is cut short") for the
// caller's one-line message. The reason may point into a static buffer that
// the next call overwrites.

// A datafile whose first object is a font.
const char *res_check_datafile(const char *path);

// A RIFF WAVE file of 8- or 16-bit PCM, mono or stereo, with sound in it.
const char *res_check_wav(const char *path);

// A PCX picture of 8 bits a plane, one plane (with its palette) or three.
const char *res_check_pcx(const char *path);

#endif
