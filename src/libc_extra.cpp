// itoa as DOS compilers had it: signed only in radix 10.
#include "libc_extra.h"

char *itoa(int value, char *buf, int radix)
{
    if (radix < 2 || radix > 36) {
        buf[0] = 0;
        return buf;
    }
    // Unsigned arithmetic keeps INT_MIN exact.
    unsigned int u = (unsigned int)value;
    char *p = buf;
    if (radix == 10 && value < 0) {
        *p++ = '-';
        u = 0u - u;
    }
    char digits[33];
    int n = 0;
    do {
        unsigned int d = u % (unsigned int)radix;
        digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        u /= (unsigned int)radix;
    } while (u);
    while (n)
        *p++ = digits[--n];
    *p = 0;
    return buf;
}
