// Byte strings: integers in either byte order, and one byte changed.
#ifndef QUORLED_TEST_BYTES_H
#define QUORLED_TEST_BYTES_H

#include <stddef.h>

#include <string>

// Packs integers into strings by shifting, whatever the host's byte order; zero bytes are kept and
// higher bits dropped, so be16(0x10002) gives 00 02.
inline std::string be32(unsigned long v)
{
    return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

inline std::string be16(unsigned v)
{
    return {(char)(v >> 8), (char)v};
}

inline std::string le32(unsigned long v)
{
    return {(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
}

inline std::string le16(unsigned v)
{
    return {(char)v, (char)(v >> 8)};
}

// Changes its own copy of s; at equal to the length appends v, and past it replace throws
// std::out_of_range.
inline std::string with_byte(std::string s, size_t at, char v)
{
    s.replace(at, 1, 1, v);
    return s;
}

#endif
