"""Sound: ALSA's default device routed to a raw file, and the bursts of sound found in it.

The captured stream is what Allegro mixes: unsigned 16-bit little-endian
stereo at 44100 frames/s, silence 0x8000.
"""

import os
import re
import struct
import time

RATE = 44100
SILENCE = 0x8000


class AlsaSink:
    """A HOME whose .asoundrc sends ALSA's default device to the file `path`."""

    def __init__(self, home, path):
        self.path = path
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n'
                    'pcm.null { type null }\n' % path)

    def data(self):
        try:
            with open(self.path, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def size(self):
        try:
            return os.path.getsize(self.path)
        except OSError:
            return 0


def _runs(threshold):
    """A pattern whose matches are, in order and without gaps, the runs of
    quiet and of loud samples (2 bytes each) of a stream."""
    quiet = b"|".join(re.escape(struct.pack("<H", v))
                      for v in range(SILENCE - threshold, SILENCE + threshold + 1))
    return re.compile(b"((?:%s)+)|(?:(?!%s)[\\s\\S]{2})+" % (quiet, quiet))


def bursts(raw, min_gap=2048, threshold=0):
    """(first, last) frame of each burst of sound in `raw`: frames holding a
    sample more than `threshold` from silence, bursts separated by at least
    `min_gap` quiet frames (a waveform's zero crossings are far shorter)."""
    frames = len(raw) // 4
    spans, loud_from = [], 0

    def loud(first, last):
        if spans and first - spans[-1][1] - 1 < min_gap:
            spans[-1] = (spans[-1][0], last)
        else:
            spans.append((first, last))

    for m in _runs(threshold).finditer(raw, 0, frames * 4):
        if m.group(1) is None:
            continue
        # Quiet frames are those whose both samples lie in the quiet run.
        first, end = (m.start() + 3) // 4, m.end() // 4
        if first > loud_from:
            loud(loud_from, first - 1)
        loud_from = max(loud_from, end)
    if loud_from < frames:
        loud(loud_from, frames - 1)
    return spans


def count_bursts(raw, min_gap=2048):
    """How many bursts of sound `raw` holds; quiet means exact silence."""
    return len(bursts(raw, min_gap))


def burst_lengths(raw, min_gap=2048, threshold=2):
    """Length in frames of each burst, first to last audible frame."""
    return [last - first + 1 for first, last in bursts(raw, min_gap, threshold)]


def settled_bursts(sink, start=0, min_gap=2048, settle=0.3):
    """count_bursts of what `sink` captured since byte `start`, after waiting
    `settle` s so that a just-started sound has been mixed out."""
    time.sleep(settle)
    return count_bursts(sink.data()[start:], min_gap)


def wav_frames_at(path, rate=RATE):
    """Length of a PCM WAV file in frames once played at `rate`."""
    with open(path, "rb") as f:
        data = f.read()
    pos, fmt, length = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", data, pos + 8)
        elif tag == b"data":
            length = size
        pos += 8 + size + (size & 1)
    channels, src_rate, bits = fmt[1], fmt[2], fmt[5]
    return length // (channels * bits // 8) * rate // src_rate
