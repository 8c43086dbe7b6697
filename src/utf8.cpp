// UTF-8 by RFC 3629: the shortest form only, no surrogates, nothing past
// U+10FFFF, so that every accepted character has one spelling.
#include "utf8.h"

#include <string.h>

// The least code point of each length: a smaller one is an overlong form.
static const long LEAST[5] = {0, 0, 0x80, 0x800, 0x10000};

static int sequence_length(unsigned char b)
{
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    return 0; // a continuation byte, or 0xF8..0xFF
}

int utf8_char(const char *p, const char *end, long *code)
{
    int n = sequence_length((unsigned char)*p);
    if (n == 0 || end - p < n)
        return 0;
    long c = n == 1 ? (unsigned char)*p : (unsigned char)*p & (0x7F >> n);
    for (int i = 1; i < n; i++) {
        if (((unsigned char)p[i] & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (p[i] & 0x3F);
    }
    if (c < LEAST[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    *code = c;
    return n;
}

long utf8_count(const char *from, const char *to)
{
    long n = 0;
    for (; from < to; from++)
        if (((unsigned char)*from & 0xC0) != 0x80)
            n++;
    return n;
}

static const char REPLACEMENT[] = "\xEF\xBF\xBD"; // U+FFFD

char *utf8_mended(const char *s, char *out, size_t size)
{
    const char *end = s + strlen(s);
    size_t n = 0;
    while (s < end) {
        long code;
        int len = utf8_char(s, end, &code);
        const char *from = len ? s : REPLACEMENT;
        size_t bytes = len ? (size_t)len : sizeof REPLACEMENT - 1;
        if (n + bytes >= size)
            break;
        memcpy(out + n, from, bytes);
        n += bytes;
        s += len ? len : 1;
    }
    if (size)
        out[n] = '\0';
    return out;
}
