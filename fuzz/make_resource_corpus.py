#!/usr/bin/env python3
"""Writes the seed corpus of the resource fuzz targets: the build's own
resources (from the folder given first; not the title picture, whose 230 KB
would slow every run) and files of the same kinds that use
the parts of each format the editor's own files leave out, into
OUT/datafile, OUT/wav and OUT/pcx."""
import os
import struct
import sys

RES, OUT = sys.argv[1], sys.argv[2]


def be16(v):
    return struct.pack(">H", v & 0xFFFF)


def be32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def chunk(kind, body, props=()):
    head = b"".join(b"prop" + name + be32(len(text)) + text for name, text in props)
    return head + kind + be32(len(body)) + be32(len(body)) + body


def objects(*chunks):
    return be32(len(chunks)) + b"".join(chunks)


def datafile(*chunks):
    return b"slh.ALL." + objects(*chunks)


def mono_font(depth=1, first=32, last=127, w=8, h=8):
    glyph = be16(w) + be16(h) + bytes((x * 37) & 0xFF for x in range((w + 7) // 8 * h))
    return be16(0) + be16(1) + bytes([depth]) + be32(first) + be32(last) + glyph * (last - first + 1)


def colour_font(depth, bytes_per_pixel, w=6, h=7):
    glyph = be16(w) + be16(h) + bytes((x * 11) & 0xFF for x in range(w * h * bytes_per_pixel))
    return be16(0) + be16(1) + bytes([depth]) + be32(48) + be32(57) + glyph * 10


def proportional_font():
    return be16(0xFFFF) + b"".join(be16(4 + g % 5) + be16(9) + bytes(range((4 + g % 5) * 9))
                                   for g in range(95))


def bitmap(bits, w=5, h=3, bytes_per_pixel=1):
    return be16(bits) + be16(w) + be16(h) + bytes((x * 7) & 0xFF for x in range(w * h * bytes_per_pixel))


def rle_sprite_8():
    rows = [bytes([2, 5, 6, 0xFE, 0]), bytes([0xFC, 0]), bytes([4, 1, 2, 3, 4, 0])]
    data = b"".join(rows)
    return be16(8) + be16(4) + be16(3) + be32(len(data)) + data


def rle_sprite_16():
    le = lambda v: struct.pack("<H", v & 0xFFFF)
    rows = [le(2) + le(0x1234) + le(0x4321) + le(-2) + le(0xF81F), le(-4) + le(0xF81F)]
    data = b"".join(rows)
    return be16(16) + be16(4) + be16(2) + be32(len(data) + 4) + data


def sample(bits=8, frames=40):
    return be16(bits) + be16(11025) + be32(frames) + bytes(range(frames * bits // 8))


def midi():
    return be16(96) + be32(4) + b"\x00\x90\x40\x7f" + be32(0) * 31


DATAFILES = {
    "font_depth_255.dat": datafile(chunk(b"FONT", mono_font(255))),
    "font_depth_0.dat": datafile(chunk(b"FONT", colour_font(0, 1))),
    "font_colour_16.dat": datafile(chunk(b"FONT", colour_font(16, 2))),
    "font_colour_24.dat": datafile(chunk(b"FONT", colour_font(24, 3))),
    "font_proportional.dat": datafile(chunk(b"FONT", proportional_font())),
    "font_fixed.dat": datafile(chunk(b"FONT", be16(8) + bytes(i & 0xFF for i in range(95 * 8)))),
    "font_two_ranges.dat": datafile(chunk(b"FONT", be16(0) + be16(2) + mono_font()[4:] + mono_font(first=160, last=170)[4:])),
    "every_kind.dat": datafile(
        chunk(b"FONT", mono_font(), props=((b"NAME", b"HUD_FONT"),)),
        chunk(b"BMP ", bitmap(8)), chunk(b"BMP ", bitmap(16, bytes_per_pixel=2)),
        chunk(b"BMP ", bitmap(-32, bytes_per_pixel=4)), chunk(b"RLE ", rle_sprite_8()),
        chunk(b"RLE ", rle_sprite_16()), chunk(b"CMP ", bitmap(24, bytes_per_pixel=3)),
        chunk(b"SAMP", sample()), chunk(b"SAMP", sample(16)), chunk(b"MIDI", midi()),
        chunk(b"PAL ", bytes(768)), chunk(b"DATA", b"hello"),
        chunk(b"FILE", objects(chunk(b"DATA", b"inner"), chunk(b"BMP ", bitmap(8))))),
}


def pcx(w, h, planes, pixel):
    line = w + (w & 1)
    head = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, w - 1, h - 1, 72, 72)
    head += bytes(48) + bytes([0, planes]) + struct.pack("<HHHH", line, 1, w, h) + bytes(54)
    body = bytearray()
    for y in range(h):
        for k in range(planes):
            row = [pixel(min(x, w - 1), y, k) for x in range(line)]
            x = 0
            while x < line:
                run = 1
                while x + run < line and run < 63 and row[x + run] == row[x]:
                    run += 1
                if run > 1 or row[x] >= 0xC0:
                    body.append(0xC0 | run)
                body.append(row[x])
                x += run
    tail = b"\x0c" + bytes(range(256)) * 3 if planes == 1 else b""
    return head + bytes(body) + tail


PCXS = {
    "palette_33x7.pcx": pcx(33, 7, 1, lambda x, y, k: (x * 9 + y * 40) & 0xFF),
    "true_colour_12x5.pcx": pcx(12, 5, 3, lambda x, y, k: (x // 3 * 60 + k * 90) & 0xFF),
}


def wav(channels, bits, frames):
    data = bytes((i * 13) & 0xFF for i in range(frames * channels * bits // 8))
    fmt = struct.pack("<HHIIHH", 1, channels, 8000, 8000 * channels * bits // 8,
                      channels * bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"LIST" + struct.pack("<I", 4) + b"INFO"
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


WAVS = {
    "stereo_8bit.wav": wav(2, 8, 50),
    "mono_16bit_list.wav": wav(1, 16, 30),
}


def write(kind, name, data):
    d = os.path.join(OUT, kind)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


for kind, names in (("datafile", ["fonts.dat"]), ("wav", ["select.wav", "escape.wav"]),
                    ("pcx", ["HISprite.pcx", "EDBar.pcx"])):
    for name in names:
        with open(os.path.join(RES, name), "rb") as f:
            write(kind, name, f.read())
for kind, seeds in (("datafile", DATAFILES), ("pcx", PCXS), ("wav", WAVS)):
    for name, data in seeds.items():
        write(kind, name, data)
