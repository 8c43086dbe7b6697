// Tiled extension: opens and saves Quorl level files (level003.map) by the
// editor's own rules, so that a level drawn in Tiled loads in the editor
// exactly as Tiled showed it.
//
// Reading follows the editor's L on an empty grid: DOS text (a 0x1A ends the
// data, a CR is dropped and the byte after it taken as it is), one line a
// row, the first 66 bytes of a line kept and the rest of it dropped, the
// block characters decoded and every other byte kept in its cell. Writing
// follows S, except that a kept byte goes back into the file where it will
// load into the same cell again, and a cell that cannot be kept is written
// as a space rather than as nothing, so the cells after it keep their
// columns; see the README for what cannot round-trip.
//
// Files are taken as the editor takes them: only a regular file is read,
// and of a level only the 64 KiB L reads; a save writes through a link and
// through every hard link, as S does; opening writes nothing.
//
// Cells show as tiles of two tilesets: "quorl", the editor's six sprite
// cells (tile i is block type i + 1, no tile is empty), and "quorl bytes",
// one tile a byte value showing it in hex, for kept bytes.

var COLS = 64;
var ROWS = 40;
var ROW_BYTES = 67; // a row also takes a line's line feed and terminator
var CELL = 10;

// Map file byte of each block type, and where the editor's sprite sheet
// holds each type's cell (as in the level module).
var BLOCK_CHAR = [0x20, 0xdb, 0xb2, 0xb1, 0xb0, 0x23, 0x40];
var SPRITE_X = [0, 110, 120, 130, 140, 140, 140];
var SPRITE_Y = [0, 14, 14, 14, 14, 24, 34];
var SHEET_COLS = 150, SHEET_ROWS = 44; // what a sheet must hold of them

var LF = 0x0a;
var CR = 0x0d;
var DOS_EOF = 0x1a;

// Bounds, the editor's own: L reads the first 64 KiB of a level file, a
// resource file is at most 16 MiB, a picture at most 4096 pixels a side.
var LOAD_LIMIT = 65536;
var SHEET_LIMIT = 16 << 20;
var MAX_SIDE = 4096;
var PICTURE_LIMIT = 65536; // of a tile picture found beside the level: ours are a few KB

var FORMAT_NAME = "Quorl level (level003.map)";
var BLOCKS_NAME = "quorl";
var BYTES_NAME = "quorl bytes";
var BLOCKS_PNG = "quorl-tiles.png"; // the tilesets' pictures, beside the level
var BYTES_PNG = "quorl-bytes.png";

var here = FileInfo.path(__filename);

// ------------------------------------------------------------------ files

// Whether the folder lists name among the entries the filters (File.Files,
// File.Dirs...) keep. Qt's listing tells a regular file (File.Files) from a
// FIFO, a device or a socket (only File.System keeps those) and, with
// File.NoSymLinks, a link from what it leads to.
function listed(folder, name, filters) {
    return File.directoryEntries(folder, filters | File.Hidden | File.NoDotAndDotDot).indexOf(name) >= 0;
}

// What is at path, looked at before anything opens it, as the editor does:
// null when there is nothing (a link that leads nowhere, followed, is
// nothing), else its kind: "file", "folder", "link" (only when links are
// not followed), or "other" (a FIFO, a device, a socket). Asked of Tiled's
// own file API, so that it holds wherever Tiled runs.
function file_status(path, follow) {
    var real = FileInfo.canonicalPath(path); // links followed; "" for nothing
    if (!follow) {
        var folder = FileInfo.canonicalPath(FileInfo.path(path)), name = FileInfo.fileName(path);
        if (folder && name && listed(folder, name, File.AllEntries | File.System) &&
            real !== FileInfo.joinPaths(folder, name))
            return { kind: "link" };
    }
    if (!real) return null;
    if (real === "/") return { kind: "folder" };
    var where = FileInfo.path(real), what = FileInfo.fileName(real);
    if (listed(where, what, File.Files | File.NoSymLinks)) return { kind: "file" };
    if (listed(where, what, File.Dirs | File.NoSymLinks)) return { kind: "folder" };
    return { kind: "other" };
}

// How many names (hard links) the regular file at path has. Tiled cannot
// tell; POSIX's ls -l can, where there is one. Without it, 1: the save then
// replaces the file, as Tiled saves its own maps.
function link_count(path) {
    var n = NaN;
    try {
        var p = new Process();
        if (p.exec("ls", ["-dLn", "--", path], false) === 0)
            n = parseInt(p.readStdOut().trim().split(/\s+/)[1], 10);
        p.close();
    } catch (e) {
        n = NaN;
    }
    return n > 1 ? n : 1;
}

// The first max bytes of the regular file at path; with whole, a file of
// more than max bytes is refused instead. Anything else is refused with
// Tiled's error (a thrown Error): opened, a FIFO would hold Tiled for ever
// and a device feed it without end.
function read_regular(path, max, whole) {
    var st = file_status(path, true);
    if (!st)
        throw new Error("quorl: " + path + ": " + (File.exists(path) ? "cannot look at it" : "no such file"));
    if (st.kind !== "file")
        throw new Error("quorl: " + path + ": not a regular file");
    var f = new BinaryFile(path, BinaryFile.ReadOnly);
    try {
        if (whole && f.size > max)
            throw new Error("quorl: " + path + ": bigger than the editor accepts (" + max + " bytes at most)");
        return new Uint8Array(f.read(max));
    } finally {
        f.close();
    }
}

// Writes bytes as the editor's S does: a link's target is replaced and the
// link stays (Tiled's write replaces the file it leads to), a file of several
// hard links is written in place so that every name sees the save, and a
// folder, FIFO or device is refused. Returns why nothing was written, or "".
function save_bytes(path, bytes) {
    var st = file_status(path, true);
    if (st && st.kind !== "file") return "not a regular file";
    var f;
    if (st && link_count(path) > 1) {
        f = new BinaryFile(path, BinaryFile.ReadWrite);
        f.write(bytes.buffer);
        f.resize(bytes.length);
        f.close();
    } else {
        f = new BinaryFile(path, BinaryFile.WriteOnly);
        f.write(bytes.buffer);
        f.commit();
    }
    return "";
}

// ------------------------------------------------------------ the file rules

// The grid the editor holds after L of these bytes on an empty grid:
// ROWS rows of ROW_BYTES cell values 0..255.
function load_grid(data) {
    var grid = [];
    for (var r = 0; r < ROWS; r++) grid.push(new Array(ROW_BYTES).fill(0));
    var at = 0, ended = false;
    function next() {
        if (ended) return -1;
        var c = at < data.length ? data[at++] : -1;
        if (c === CR) c = at < data.length ? data[at++] : -1;
        if (c === -1 || c === DOS_EOF) {
            ended = true;
            return -1;
        }
        return c;
    }
    for (var y = 0; y < ROWS; y++) {
        var c = next();
        if (c === -1) continue; // the data has ended: the row keeps its cells
        var row = grid[y], n = 0;
        while (c !== -1) {
            row[n++] = c;
            if (c === LF) break;
            if (n === ROW_BYTES - 1) {
                while (c !== -1 && c !== LF) c = next();
                break;
            }
            c = next();
        }
        row[n] = 0;
    }
    for (var y2 = 0; y2 < ROWS; y2++)
        for (var x = 0; x < COLS; x++) {
            var t = BLOCK_CHAR.indexOf(grid[y2][x]);
            if (t >= 0) grid[y2][x] = t;
        }
    return grid;
}

// Whether byte v, written in a line, loads back as the cell value v.
function keeps_itself(v) {
    return v !== LF && v !== CR && v !== DOS_EOF && BLOCK_CHAR.indexOf(v) < 0 && v >= BLOCK_CHAR.length;
}

// Whether a file can leave byte v in a cell: a kept byte, or a line's line
// feed or a CR written as two.
function can_hold(v) {
    return v === LF || v === CR || keeps_itself(v);
}

// The bytes of one row's line, CR LF included. Cells of block types give
// their characters; a kept byte gives itself where it will load back into
// its cell (a CR as two: the first is dropped, the second kept); a line
// feed that only empty cells follow ends the line there, as the short line
// it came from did. A line feed with blocks after it gives a space, so the
// blocks stay in their columns (S would drop it and shift them left).
function save_line(cells, out) {
    var end = COLS;
    for (var x = 0; x < COLS; x++)
        if (cells[x] === LF && cells.slice(x + 1, COLS).every(function (v) { return v === 0; })) {
            end = x;
            break;
        }
    for (var x2 = 0; x2 < end; x2++) {
        var v = cells[x2];
        if (v < BLOCK_CHAR.length) out.push(BLOCK_CHAR[v]);
        else if (v === CR) out.push(CR, CR);
        else if (keeps_itself(v)) out.push(v);
        else out.push(BLOCK_CHAR[0]);
    }
    out.push(CR, LF);
}

// ------------------------------------------------------------------ tilesets

function argb(r, g, b) {
    return (0xff000000 | (r << 16) | (g << 8) | b) >>> 0;
}

// A PCX picture of 8 bits per pixel and plane, one plane with its palette
// or three (red, green, blue), as the editor's loader reads them and after
// the editor's checks (a regular file of at most 16 MiB, sides and line
// length in bounds, no row cut short): its width, height and pixel(x, y) as
// ARGB; null for anything else. Only the rows the sprite cells lie in are
// kept. Decoded here rather than by Qt, whose PCX reader is an extra package.
function read_pcx(file_name) {
    var d;
    try {
        d = read_regular(file_name, SHEET_LIMIT, true);
    } catch (e) {
        return null;
    }
    function word(at) { return d[at] | (d[at + 1] << 8); }
    if (d.length < 128 || d[3] !== 8) return null;
    var w = word(8) - word(4) + 1, h = word(10) - word(6) + 1;
    var planes = d[65], line = word(66);
    if (w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE || line < w || line > MAX_SIDE + 16 ||
        (planes !== 1 && planes !== 3))
        return null;
    var row_bytes = planes * line, kept = Math.min(h, SHEET_ROWS);
    var raw = new Uint8Array(kept * row_bytes), at = 128;
    // A run that passes the end of a row is cut there, as the loader cuts it.
    for (var y = 0; y < h; y++)
        for (var x = 0; x < row_bytes;) {
            if (at >= d.length) return null;
            var c = d[at++], count = 1;
            if ((c & 0xc0) === 0xc0) {
                count = c & 0x3f;
                if (at >= d.length) return null;
                c = d[at++];
            }
            if (y < kept) raw.fill(c, y * row_bytes + x, Math.min(y * row_bytes + x + count, (y + 1) * row_bytes));
            x += count;
        }
    var palette = null;
    if (planes === 1) {
        // The loader takes the first 12 after the pixels for the palette's mark.
        while (at < d.length && d[at] !== 0x0c) at++;
        if (at + 769 > d.length) return null;
        palette = d.subarray(at + 1, at + 769);
    }
    return {
        width: w,
        height: h,
        pixel: function (x, y) {
            var row = y * row_bytes;
            if (palette) {
                var i = 3 * raw[row + x];
                return argb(palette[i], palette[i + 1], palette[i + 2]);
            }
            return argb(raw[row + x], raw[row + line + x], raw[row + 2 * line + x]);
        }
    };
}

// The editor's sprite sheet: beside the level, as in its data folder, else
// the copy installed beside this extension.
function sprite_sheet(map_file) {
    var places = [FileInfo.joinPaths(FileInfo.path(map_file), "HISprite.pcx"),
                  FileInfo.joinPaths(here, "quorl-sprites.pcx")];
    for (var i = 0; i < places.length; i++) {
        if (!File.exists(places[i])) continue;
        var sheet = read_pcx(places[i]);
        if (sheet && sheet.width >= SHEET_COLS && sheet.height >= SHEET_ROWS) return sheet;
    }
    return null;
}

// An ARGB colour as the editor's 16-bit screen shows it: 5, 6 and 5 bits,
// widened again as its screenshots and quorlmap's pictures widen them.
function as_shown(c) {
    var r = (c >> 19) & 31, g = (c >> 10) & 63, b = (c >> 3) & 31;
    return argb((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}

// The six sprite cells side by side, 60 x 10, in the colours the editor
// shows, so the strip is the one quorlmap writes. Without a sheet each
// block gets a plain colour, so the level can still be edited.
function block_strip(map_file) {
    var sheet = sprite_sheet(map_file);
    var strip = new Image(6 * CELL, CELL, Image.Format_ARGB32);
    var plain = [argb(152, 152, 160), argb(144, 32, 24), argb(64, 176, 72),
                 argb(232, 208, 112), argb(40, 64, 168), argb(224, 112, 16)];
    if (!sheet) tiled.warn("quorl: no sprite sheet (HISprite.pcx) beside " + map_file + ": blocks shown in plain colours");
    for (var t = 1; t <= 6; t++)
        for (var j = 0; j < CELL; j++)
            for (var i = 0; i < CELL; i++)
                strip.setPixel((t - 1) * CELL + i, j,
                               sheet ? as_shown(sheet.pixel(SPRITE_X[t] + i, SPRITE_Y[t] + j)) : plain[t - 1]);
    return tileset_of(BLOCKS_NAME, strip, map_file, BLOCKS_PNG);
}

// 3 x 5 hex digits, a row of three bits per line.
var HEX_FONT = [
    [7, 5, 5, 5, 7], [2, 6, 2, 2, 7], [7, 1, 7, 4, 7], [7, 1, 7, 1, 7],
    [5, 5, 7, 1, 1], [7, 4, 7, 1, 7], [7, 4, 7, 5, 7], [7, 1, 1, 2, 2],
    [7, 5, 7, 5, 7], [7, 5, 7, 1, 7], [2, 5, 7, 5, 5], [6, 5, 6, 5, 6],
    [3, 4, 4, 4, 3], [6, 5, 5, 5, 6], [7, 4, 6, 4, 7], [7, 4, 6, 4, 4]];

// One tile a byte value, 16 to a row, showing the value in hex: magenta
// for a byte a file can leave in a cell, grey for one it cannot.
function byte_tiles(map_file) {
    var img = new Image(16 * CELL, 16 * CELL, Image.Format_ARGB32);
    for (var v = 0; v < 256; v++) {
        var ox = (v % 16) * CELL, oy = Math.floor(v / 16) * CELL;
        var held = can_hold(v);
        var ground = held ? argb(120, 0, 96) : argb(72, 72, 72);
        var ink = held ? argb(255, 224, 255) : argb(150, 150, 150);
        for (var j = 0; j < CELL; j++)
            for (var i = 0; i < CELL; i++) img.setPixel(ox + i, oy + j, ground);
        var digits = [v >> 4, v & 15];
        for (var d = 0; d < 2; d++)
            for (var row = 0; row < 5; row++)
                for (var bit = 0; bit < 3; bit++)
                    if (HEX_FONT[digits[d]][row] & (4 >> bit))
                        img.setPixel(ox + 1 + d * 5 + bit, oy + 2 + row, ink);
    }
    return tileset_of(BYTES_NAME, img, map_file, BYTES_PNG);
}

function same_pixels(a, b) {
    if (a.width !== b.width || a.height !== b.height) return false;
    for (var y = 0; y < a.height; y++)
        for (var x = 0; x < a.width; x++)
            if (a.pixel(x, y) !== b.pixel(x, y)) return false;
    return true;
}

// The size the PNG file at path claims in its header, and the file's own
// size in bytes; null for anything but a regular file that starts as a PNG.
// A few bytes of PNG can claim a picture of gigabytes: the header is looked
// at before a picture is decoded.
function png_header(path) {
    var st = file_status(path, true);
    if (!st || st.kind !== "file") return null;
    try {
        var f = new BinaryFile(path, BinaryFile.ReadOnly);
        var bytes = f.size, head = new Uint8Array(f.read(24));
        f.close();
        var be32 = function (at) { return ((head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]) >>> 0; };
        if (head.length < 24 || head[1] !== 0x50 || head[2] !== 0x4e || head[3] !== 0x47) return null;
        return { width: be32(16), height: be32(20), bytes: bytes };
    } catch (e) {
        return null;
    }
}

// Whether the regular file at path is a PNG picture with img's pixels.
function same_picture(path, img) {
    var h = png_header(path);
    if (!h || h.bytes > PICTURE_LIMIT || h.width !== img.width || h.height !== img.height) return false;
    try {
        return same_pixels(new Image(path), img);
    } catch (e) {
        return false;
    }
}

// Puts img at path as a PNG file, unless one with its pixels is there. A
// link there is replaced, never written through: the picture is this
// extension's file, not the link's target. A folder, FIFO or device there
// is left alone. Whether path then holds the picture.
function write_picture(img, path) {
    var st = file_status(path, false);
    if (st && st.kind === "file" && same_picture(path, img)) return true;
    if (st && st.kind !== "file" && st.kind !== "link") return false;
    try {
        if (st && st.kind === "link" && !File.remove(path)) return false;
        var f = new BinaryFile(path, BinaryFile.WriteOnly);
        f.write(img.saveToData("png"));
        f.commit();
        return true;
    } catch (e) {
        return false;
    }
}

// The picture png that the installer put beside this extension, when it is
// one of img's size. Tiled copies a region as a map that names its
// tilesets' pictures by their files, and a paste reads them back: a tileset
// whose picture is no file pastes as a second tileset without tiles.
function shipped_picture(png, img) {
    var path = FileInfo.joinPaths(here, png), h = png_header(path);
    return h && h.width === img.width && h.height === img.height ? path : null;
}

// The pictures of the tilesets made here that are written only when a map
// naming them is saved, by the file name they go by.
var pictures = {};
var told_unshipped = false;

// A tileset cut from img. Opening writes nothing. In Tiled's window its
// picture is the one shipped beside this extension (its pixels are img's
// unless the level has a sprite sheet of its own beside it); without one,
// the file name png beside the level, written when the map is saved in
// another format. A command-line export writes the picture beside the
// level at once (beside this extension where the level's folder takes no
// file), so that the map it writes names it by a relative path. Without a
// picture file the tiles hold their own images.
function tileset_of(name, img, map_file, png) {
    var ts = new Tileset(name);
    ts.setTileSize(CELL, CELL);
    var beside = FileInfo.joinPaths(FileInfo.path(map_file), png);
    var source = null;
    if (tiled.mapEditor) {
        source = shipped_picture(png, img);
        if (!source) {
            if (!told_unshipped)
                tiled.warn("quorl: no " + png + " beside the extension in " + here +
                           " (run quorled-tiled-extension): a region copied in Tiled pastes as tiles of an empty tileset");
            told_unshipped = true;
            source = beside;
            pictures[source] = img;
        }
    } else {
        var places = [beside, FileInfo.joinPaths(here, png)];
        for (var i = 0; i < places.length && !source; i++)
            if (write_picture(img, places[i])) source = places[i];
        if (!source) {
            tiled.warn("quorl: cannot write " + beside + ": the tileset " + name + " has no image file");
            ts.loadFromImage(img);
            return ts;
        }
    }
    ts.loadFromImage(img, source);
    return ts;
}

// Tiled's window: a map saved in another format than a level's (TMX, JSON)
// names the tile pictures, which are written then.
function write_named_pictures(asset) {
    if (!asset.isTileMap || FileInfo.suffix(asset.fileName) === "map") return;
    var tilesets = asset.tilesets;
    for (var i = 0; i < tilesets.length; i++) {
        var path = tilesets[i].image, img = pictures[path];
        if (img && !write_picture(img, path))
            tiled.warn("quorl: cannot write " + path + ": the map names it for the tileset " + tilesets[i].name);
    }
}

if (tiled.mapEditor) tiled.assetSaved.connect(write_named_pictures);

// ------------------------------------------------------------------- reading

// Only a regular file, and of it what L reads: so that Tiled shows what L
// would load, of a huge file too.
function read_map(file_name) {
    var grid = load_grid(read_regular(file_name, LOAD_LIMIT));
    // Relative to Tiled's folder otherwise, and the tileset image with it.
    file_name = FileInfo.canonicalPath(file_name);
    var map = new TileMap();
    map.setSize(COLS, ROWS);
    map.setTileSize(CELL, CELL);
    map.orientation = TileMap.Orthogonal;
    map.layerDataFormat = TileMap.CSV;
    var blocks = block_strip(file_name);
    map.addTileset(blocks);
    var bytes = null;
    var layer = new TileLayer("level");
    layer.width = COLS;
    layer.height = ROWS;
    var edit = layer.edit();
    for (var y = 0; y < ROWS; y++)
        for (var x = 0; x < COLS; x++) {
            var v = grid[y][x];
            if (v === 0) continue;
            if (v < BLOCK_CHAR.length) {
                edit.setTile(x, y, blocks.tile(v - 1));
                continue;
            }
            if (!bytes) {
                bytes = byte_tiles(file_name);
                map.addTileset(bytes);
            }
            edit.setTile(x, y, bytes.tile(v));
        }
    edit.apply();
    map.addLayer(layer);
    return map;
}

// ------------------------------------------------------------------- writing

function tileset_of_tile(tilesets, tile) {
    if (tile.tileset) return tile.tileset;
    for (var i = 0; i < tilesets.length; i++)
        if (tilesets[i].tile(tile.id) === tile) return tilesets[i];
    return null;
}

// Which Quorl tileset ts is: by name, or by its picture, after which Tiled
// names a tileset made from it.
function quorl_kind(ts) {
    var image = ts && ts.image ? FileInfo.fileName(ts.image) : "";
    if (ts && (ts.name === BLOCKS_NAME || image === BLOCKS_PNG)) return BLOCKS_NAME;
    if (ts && (ts.name === BYTES_NAME || image === BYTES_PNG)) return BYTES_NAME;
    return "";
}

// The cell value of byte tile v. A grey tile, a byte that no file can leave
// in a cell, is saved as an empty cell: writing the byte would load as
// something else, and writing nothing would shift the rest of the line.
function byte_cell(v, where) {
    if (can_hold(v)) return v;
    tiled.warn("quorl: " + where + ": byte tile " + v.toString(16) + " cannot be kept; saved as an empty cell");
    return 0;
}

function tile_layers(layers, found) {
    for (var i = 0; i < layers.length; i++) {
        var l = layers[i];
        if (l.isTileLayer) found.push(l);
        else if (l.isGroupLayer) tile_layers(l.layers, found);
    }
    return found;
}

// The cell values of the map's one tile layer, or a message saying why the
// map is no Quorl level. Nothing is guessed: a map that would load as
// anything but what Tiled shows is refused.
function grid_of(map) {
    var tilesets = map.tilesets; // also makes tile.tileset known to the script
    if (map.width !== COLS || map.height !== ROWS || map.infinite)
        return "a Quorl level is " + COLS + " x " + ROWS + " tiles, this map is " +
               map.width + " x " + map.height + (map.infinite ? " (infinite)" : "");
    var layers = tile_layers(map.layers, []);
    if (layers.length !== 1)
        return "a Quorl level has one tile layer, this map has " + layers.length;
    var layer = layers[0], grid = [];
    for (var y = 0; y < ROWS; y++) {
        var row = [];
        for (var x = 0; x < COLS; x++) {
            var where = "column " + x + ", row " + y;
            var cell = layer.cellAt(x, y);
            if (cell.empty) {
                row.push(0);
                continue;
            }
            if (cell.flippedHorizontally || cell.flippedVertically || cell.flippedAntiDiagonally)
                return where + ": a flipped or rotated tile, which the editor cannot show";
            var tile = layer.tileAt(x, y);
            var ts = tile ? tileset_of_tile(tilesets, tile) : null;
            var kind = quorl_kind(ts), name = ts ? ts.name : "";
            if (kind === BLOCKS_NAME && tile.id < 6) row.push(tile.id + 1);
            else if (kind === BYTES_NAME && tile.id < 256) row.push(byte_cell(tile.id, where));
            else if (!tile) return where + ": tile " + cell.tileId + " of a tileset without tiles (is its image missing?)";
            else return where + ": tile " + tile.id + " of tileset \"" + name +
                        "\" is no Quorl block (tilesets \"" + BLOCKS_NAME + "\" and \"" + BYTES_NAME + "\")";
        }
        grid.push(row);
    }
    return grid;
}

function write_map(map, file_name) {
    var grid = grid_of(map);
    if (typeof grid === "string") {
        // The command line shows only the console; the returned text is
        // Tiled's error dialog.
        var why = "quorl: " + file_name + ": " + grid + "; nothing written";
        console.error(why);
        return why;
    }
    var out = [];
    for (var y = 0; y < ROWS; y++) save_line(grid[y], out);
    var refused = save_bytes(file_name, new Uint8Array(out));
    if (refused) {
        var not_saved = "quorl: " + file_name + ": " + refused + "; nothing written";
        console.error(not_saved);
        return not_saved;
    }
    return undefined;
}

tiled.registerMapFormat("quorl", {
    name: FORMAT_NAME,
    extension: "map",
    read: read_map,
    write: write_map
});
