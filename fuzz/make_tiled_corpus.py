#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_tmx: quorlmap's own TMX and JSON maps of
the map file seeds, and one of them rewritten into the other forms Tiled
writes (base64 layer data plain, zlib and gzip, one <tile> a cell, a layer in
a group, external TSX and JSON tilesets as fuzz_tmx makes them).
  make_tiled_corpus.py QUORLMAP MAP_SEEDS OUT"""
import base64
import gzip
import json
import os
import re
import struct
import subprocess
import sys
import zlib

QUORLMAP, MAP_SEEDS, OUT = sys.argv[1:4]
os.makedirs(OUT, exist_ok=True)

for name in sorted(os.listdir(MAP_SEEDS)):
    stem = os.path.splitext(name)[0]
    for ending in (".tmx", ".json"):
        subprocess.run([QUORLMAP, "convert", os.path.join(MAP_SEEDS, name),
                        os.path.join(OUT, stem + ending)], check=True)
for picture in ("quorl-tiles.png", "quorl-bytes.png"):
    if os.path.exists(os.path.join(OUT, picture)):
        os.remove(os.path.join(OUT, picture))


def read(name):
    with open(os.path.join(OUT, name), encoding="utf-8") as f:
        return f.read()


def write(name, text):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write(text)


# A map with cells of both tilesets: every block type and bytes no block is.
tmx = read("control_and_kept.tmx")
csv = re.search(r'<data encoding="csv">\n(.*?)</data>', tmx, re.S)
gids = [int(v) for v in csv.group(1).replace("\n", "").split(",")]
raw = struct.pack("<%dI" % len(gids), *gids)


def with_data(attrs, body):
    return tmx[:csv.start()] + "<data%s>%s</data>" % (attrs, body) + tmx[csv.end():]


b64 = lambda data: base64.b64encode(data).decode()
write("base64.tmx", with_data(' encoding="base64"', b64(raw)))
write("base64_zlib.tmx", with_data(' encoding="base64" compression="zlib"', b64(zlib.compress(raw))))
write("base64_gzip.tmx", with_data(' encoding="base64" compression="gzip"',
                                   b64(gzip.compress(raw, mtime=0))))
write("xml_tiles.tmx", with_data("", "".join('<tile gid="%d"/>' % g if g else "<tile/>" for g in gids)))
layer = re.search(r" <layer .*?</layer>\n", tmx, re.S)
write("group.tmx", tmx[:layer.start()] + '<group id="2" name="g"><group id="3">' + layer.group(0) +
      "</group></group>\n" + tmx[layer.end():])
sets = re.findall(r" <tileset .*?</tileset>\n", tmx, re.S)
external = tmx.replace(sets[0], ' <tileset firstgid="1" source="quorl.tsx"/>\n').replace(
    sets[1], ' <tileset firstgid="7" source="bytes.tsx"/>\n')
write("external_tilesets.tmx", external)

doc = json.loads(read("control_and_kept.json"))
layer = doc["layers"][0]
for name, compression, data in (("base64", None, raw), ("base64_zlib", "zlib", zlib.compress(raw)),
                                ("base64_gzip", "gzip", gzip.compress(raw, mtime=0))):
    d = json.loads(json.dumps(doc))
    d["layers"][0].update(encoding="base64", data=b64(data))
    if compression:
        d["layers"][0]["compression"] = compression
    write(name + ".json", json.dumps(d))
d = json.loads(json.dumps(doc))
d["layers"] = [{"type": "group", "name": "g", "layers": [layer]}]
write("group.json", json.dumps(d))
d = json.loads(json.dumps(doc))
d["tilesets"] = [{"firstgid": 1, "source": "quorl.tsj"}, {"firstgid": 7, "source": "bytes.tsx"}]
write("external_tilesets.json", json.dumps(d))
