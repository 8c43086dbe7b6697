// PCM WAV files made in the tests.
#ifndef QUORLED_TEST_WAV_BYTES_H
#define QUORLED_TEST_WAV_BYTES_H

#include <string>

#include "bytes.h"

// A PCM WAV: the format chunk (16 bytes), any chunks given, then the data.
inline std::string wav_of(int channels, int bits, long rate, const std::string &data,
                          const std::string &between = "")
{
    std::string fmt = le16(1) + le16(channels) + le32(rate) +
                      le32(rate * channels * bits / 8) + le16(channels * bits / 8) + le16(bits);
    std::string body = "WAVEfmt " + le32(fmt.size()) + fmt + between + "data" +
                       le32(data.size()) + data;
    return "RIFF" + le32(body.size()) + body;
}

#endif
