// UTF-8 as people's editors and terminals take it: where a character ends,
// and which bytes are no UTF-8 at all (the .txt reader, check's JSON, the
// window title).
#ifndef QUORLED_UTF8_H
#define QUORLED_UTF8_H

#include <stddef.h>

// Length of the UTF-8 character at p (before end) with its code point in
// *code, or 0 when the bytes there are no UTF-8: a stray continuation byte,
// a sequence cut short, an overlong form, a surrogate (U+D800..U+DFFF) or a
// code point past U+10FFFF.
int utf8_char(const char *p, const char *end, long *code);

// Characters in [from, to), which holds UTF-8 up to to: each byte that is
// no continuation byte starts one.
long utf8_count(const char *from, const char *to);

// The string s as UTF-8 into out (size bytes, cut before a character that
// does not fit): its UTF-8 as it is, each byte that is no UTF-8 as U+FFFD,
// as desktops show a file name that is not in their encoding. Returns out.
char *utf8_mended(const char *s, char *out, size_t size);

#endif
