#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds come from data/ (the bundled configuration, model and sample
picture) and from small hand-made files of each format. Run from anywhere:
    python3 fuzz/make_seeds.py
"""
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
OUT = os.path.join(ROOT, "fuzz", "corpus")


def read(path):
    with open(os.path.join(DATA, path), "rb") as f:
        return f.read()


def put(target, name, data):
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


INI = read("zorlpr.ini")
# The seeds carry the small placeholder model (the trained one is too large
# for a seed) under the names the configuration gives its models.
FC = read("models/placeholder_fc.txt")
MAP = read("models/placeholder_map.txt")


def set_key(ini, key, value):
    """The INI text with the value of every `key = ...` line replaced."""
    lines = ini.split(b"\n")
    hits = 0
    for i, line in enumerate(lines):
        if line.split(b"=")[0].strip() == key:
            lines[i] = key + b" = " + value
            hits += 1
    assert hits == 1, key
    return b"\n".join(lines)


def tiny_cnn_text(width=16, height=16):
    """Two 3x3 / 1x1 convolutions and two small dense layers over 16 x 16."""
    s = "%d %d\n3 3 1 2\n" % (width, height)
    for dy in range(3):
        for dx in range(3):
            centre = -1 if (dy, dx) == (1, 1) else 0
            corner = -1 if (dy, dx) == (0, 0) else 0
            s += "%d %d " % (centre, corner)
    s += "\n2\n1 1 \n1 1 2 2\n1 0 0 1 \n2\n0 0 "
    flat = (width // 4) * (height // 4) * 2
    s += "\n%d 2\n" % flat
    s += "".join("1 0 " if r % 2 == 0 else "0 1 " for r in range(flat))
    s += "\n2\n0 0 \n2 2\n1 0 0 1 \n2\n0 0 "
    return s.encode()


def cnn_blob(text):
    """The binary layout of a convolutional model given in text form."""
    nums = text.split()
    ints = lambda n: [int(nums.pop(0)) for _ in range(n)]
    floats = lambda n: [float(nums.pop(0)) for _ in range(n)]
    out = b""
    out += struct.pack("<2i", *ints(2))
    for _ in range(2):
        d = ints(4)
        out += struct.pack("<4i", *d) + struct.pack("<%df" % (d[0] * d[1] * d[2] * d[3]), *floats(d[0] * d[1] * d[2] * d[3]))
        c = ints(1)[0]
        out += struct.pack("<i", c) + struct.pack("<%df" % c, *floats(c))
    for _ in range(2):
        r, c = ints(2)
        out += struct.pack("<2i", r, c) + struct.pack("<%df" % (r * c), *floats(r * c))
        b = ints(1)[0]
        out += struct.pack("<i", b) + struct.pack("<%df" % b, *floats(b))
    return out


def fc_binary(text):
    """The binary file of a fully connected model given in text form."""
    nums = text.split()
    w, h, n_in, n_hid, n_out = (int(x) for x in nums[:5])
    vals = [float(x) for x in nums[5:5 + n_hid * (n_in + 1) + n_out * (n_hid + 1)]]
    return struct.pack("<5i", w, h, n_in, n_hid, n_out) + struct.pack("<%dd" % len(vals), *vals)


def with_models(ini, weight, wmap, extra=b""):
    return set_key(set_key(ini, b"Weight_OCR_FileName", weight), b"Map_OCR_FileName", wmap) + extra


def ini_seeds():
    put("ini", "zorlpr.ini", INI)
    put("ini", "crlf.ini", INI[:600].replace(b"\n", b"\r\n"))
    put("ini", "small.ini", b"[DebugMode]\nUseDebugMsg = 1\n; comment\n[debugmode] x=1=2;3\n  key\t=\tvalue  \n")


def config_seeds():
    fc = b"\n%%file fc.txt\n" + FC + b"\n%%file map.txt\n" + MAP
    put("config", "fc.bin", with_models(INI, b"fc.txt", b"map.txt") + fc)
    cnn = b"\n%%file tiny.cnn\n" + tiny_cnn_text() + b"\n%%file cmap.txt\nC\nK\n"
    prov = set_key(set_key(INI, b"Weight_OCRprov_FileName", b"tiny.cnn"), b"Map_OCRprov_FileName", b"cmap.txt")
    put("config", "fc_and_cnn.bin", with_models(prov, b"fc.txt", b"map.txt") + fc + cnn)
    lists = set_key(INI, b"Weight_OCR_FileName", b"fc.txt\nWeight_OCR1_FileName = tiny.cnn")
    lists = lists.replace(b"Weight_OCR_FileName = fc.txt", b"Weight_OCR0_FileName = fc.txt")
    lists = set_key(lists, b"Map_OCR_FileName", b"map.txt\nMap_OCR1_FileName = cmap.txt")
    lists = lists.replace(b"Map_OCR_FileName = map.txt", b"Map_OCR0_FileName = map.txt")
    put("config", "list_form.bin", lists + fc + cnn)


def models_seeds():
    put("models", "fc_text.bin", b"\x00" + FC + b"\n%%map\n" + MAP)
    put("models", "fc_binary.bin", b"\x01" + fc_binary(FC) + b"\n%%map\n" + MAP)
    put("models", "fc_binary_no_map.bin", b"\x31" + fc_binary(FC))
    cnn = tiny_cnn_text()
    put("models", "cnn_text.bin", b"\x02" + cnn + b"\n%%map\nC\nK\n")
    put("models", "cnn_memory.bin", b"\x03" + cnn_blob(cnn) + b"\n%%map\nC\nK\n")


def entry(offset, size, version, date, name, crc):
    return struct.pack("<6I52sI", offset, size, version, 0, 0, date, name, crc)


def package(images):
    """images: list of (slot, name, bytes)."""
    entries = [b"\x00" * 80] * 6
    offset = 2048
    body = b""
    for slot, name, data in images:
        entries[slot] = entry(offset, len(data), 0x2B070050, (2024 << 16) | (5 << 8) | 26, name, zlib.crc32(data))
        offset += len(data)
        body += data
    header = b"".join(entries) + struct.pack("<Q", 2) + b"\x00" * 1560
    return header + body


def package_seeds():
    tool = b"#!/bin/sh\necho tool\n"
    put("package", "cmd_ker_fs.bin", b"\x00" + package([(0, b"cmd", tool), (2, b"ker", b"K" * 700),
                                                         (3, b"fs", b"F" * 1500), (4, b"tool", b"cfg=1\n")]))
    put("package", "header_only.bin", b"\x01" + package([]))
    put("package", "cut_short.bin", b"\x01" + package([(0, b"cmd", tool), (3, b"fs", b"F" * 3000)])[:2500])


def env_area(variables):
    return b"".join(v + b"\x00" for v in variables) + b"\x00"


def env_seeds():
    rec = b"fs1=name:fs1\tver:0x2b070050\tsize:1048576\tdate:0x07e8051a "
    area = env_area([b"bootcmd=nand read 0x82000000 ker1; bootm", b"bootargs=mem=256M ubi.mtd=fs1 root=ubi0:rootfs",
                     rec, b"chipinfo=" + b"0" * 32, b"bootdelay=5"])
    sets = b"bootargs=mem=256M ubi.mtd=fs2\nsn=ABC123\n"
    # NAND, both CRCs right, flags 7 and 8.
    put("env", "nand_both.bin", bytes([0x02, 0x02, 7, 8, 2]) + area + b"\n%%\n" + area + b"\n%%\n" + sets)
    # NOR, copy 2 bad.
    put("env", "nor_one.bin", bytes([0x03, 0x01, 1, 0, 0]) + area + b"\n%%\n" + area + b"\n%%\n" + sets)
    # Both bad: default environment.
    put("env", "default.bin", bytes([0x00, 0x00, 0, 0, 1]) + b"\n%%\n\n%%\nbootdelay=3\n")


def png_grey(path):
    """Grey pixels (BT.601 weights) of an 8-bit RGB, non-interlaced PNG."""
    data = read(path)
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 2
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride, bpp = width * 3, 3
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        rows.append(line)
        prev = line
    grey = [[(299 * r[3 * x] + 587 * r[3 * x + 1] + 114 * r[3 * x + 2]) // 1000 for x in range(width)] for r in rows]
    return width, height, grey


def runlpr_seeds():
    w, h, grey = png_grey("sample.png")
    # Every second pixel of the sample: 160 x 120, the width and height bytes
    # give 1 + byte % 160 and 1 + byte % 120.
    small = bytes(grey[2 * y][2 * x] for y in range(120) for x in range(160))
    head = struct.pack("<BBBBBB", 0, 159, 119, 7, 0, 0) + b"\x00" * 16
    roi = struct.pack("<hhhhB", 0, 0, 160, 120, 4 + 32)
    put("runlpr", "sample_grey.bin", head + b"\x01" + roi + small)
    head = struct.pack("<BBBBBB", 1, 159, 119, 1, 1, 1) + b"\x00" * 16
    rois = struct.pack("<hhhhB", -10, -10, 100, 100, 200) + struct.pack("<hhhhB", 150, 100, 40, 40, 0)
    put("runlpr", "sample_i420.bin", head + b"\x02" + rois + small + bytes(128 for _ in range(160 * 60)))


def tracker_seeds():
    import random
    rnd = random.Random(7)
    for i in range(3):
        put("tracker", "random%d.bin" % i, bytes(rnd.randrange(256) for _ in range(400 + 600 * i)))


if __name__ == "__main__":
    ini_seeds()
    config_seeds()
    models_seeds()
    package_seeds()
    env_seeds()
    runlpr_seeds()
    tracker_seeds()
