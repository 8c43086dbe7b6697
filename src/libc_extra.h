// What DOS C libraries had and glibc has not: integer to text.
#ifndef QUORLED_LIBC_EXTRA_H
#define QUORLED_LIBC_EXTRA_H

// Writes value in radix 2..36 into buf ("-" first when negative in radix 10)
// and returns buf; buf needs room for 33 bytes in the worst case.
char *itoa(int value, char *buf, int radix);

#endif
