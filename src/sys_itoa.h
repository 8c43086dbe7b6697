// Integer to text, as DOS C libraries had it and glibc has not.
#ifndef QUORLED_SYS_ITOA_H
#define QUORLED_SYS_ITOA_H

// Writes value in radix 2..36 into buf ("-" first when negative in radix 10)
// and returns buf; buf needs room for 33 bytes in the worst case.
char *itoa(int value, char *buf, int radix);

#endif
