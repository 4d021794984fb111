#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: small EMF and WMF files, each exercising one group of
records (shapes, mapping, paths, clipping, text, bitmaps of every depth, brushes and pens), so
that fuzzing starts from files the player draws rather than from files it refuses.

Run from anywhere: python3 tests/fuzz/make_corpus.py (writes tests/fuzz/corpus/). Inputs that
the fuzzer found and that are kept as regression seeds live in the same folder under names
starting with "found-"; this script leaves those alone."""

import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent / "corpus"


def u16(*v):
    return struct.pack("<%dH" % len(v), *[x & 0xFFFF for x in v])


def u32(*v):
    return struct.pack("<%dI" % len(v), *[x & 0xFFFFFFFF for x in v])


def f32(*v):
    return struct.pack("<%df" % len(v), *v)


def rgb(r, g, b):
    return r | (g << 8) | (b << 16)


# ----------------------------------------------------------------------------------------------
# DIBs: a BITMAPINFOHEADER, its colour table or masks, and the bits.


def dib(width, height, depth, compression=0, table=None, bits=None, masks=None, header=40):
    if table is None:
        table = []
        if depth <= 8:
            n = 1 << depth
            table = [rgb((i * 255) // max(n - 1, 1), (i * 77) & 255, 255 - (i * 255) // max(n - 1, 1))
                     for i in range(n)]
    stride = ((abs(width) * depth + 31) // 32) * 4
    if bits is None:
        rows = []
        for y in range(abs(height)):
            row = bytearray(stride)
            for i in range(stride):
                row[i] = (i * 37 + y * 11) & 0xFF
            rows.append(bytes(row))
        bits = b"".join(rows)
    info = u32(header, width & 0xFFFFFFFF, height & 0xFFFFFFFF) + u16(1, depth)
    info += u32(compression, len(bits), 3780, 3780, len(table) if depth <= 8 else 0, 0)
    if header > 40:
        info += u32(*(masks or [0xF800, 0x07E0, 0x001F])) + u32(0) * ((header - 52) // 4)
    elif masks:
        info += u32(*masks)
    info += b"".join(u32(c) for c in table)
    return info, bits


def rle8(width, height):
    out = bytearray()
    for y in range(height):
        out += bytes([width // 2, y & 0xFF, 0, width - width // 2])
        out += bytes(range(width - width // 2))
        if (width - width // 2) % 2:
            out += b"\0"
        out += b"\0\0"
    out += b"\0\x01"
    return bytes(out)


def rle8_delta(width, height):
    # A run, a delta that skips pixels and rows, an absolute run, then the end of the bitmap.
    out = bytearray(bytes([3, 1, 0, 2, 4, 2, 0, 3, 5, 6, 7, 0, 0, 0]))
    out += bytes([width, 9, 0, 0, 0, 1])
    return bytes(out)


def rle4(width, height):
    out = bytearray()
    for y in range(height):
        out += bytes([width, 0x1E, 0, 4, 0x12, 0x34, 0, 0])
    out += b"\0\x01"
    return bytes(out)


# ----------------------------------------------------------------------------------------------
# EMF


class Emf:
    def __init__(self, frame=(0, 0, 25000, 25000), bounds=(0, 0, 999, 999), device=(1000, 1000),
                 mm=(250, 250)):
        self.records = []
        self.frame, self.bounds, self.device, self.mm = frame, bounds, device, mm

    def rec(self, kind, payload=b""):
        payload += b"\0" * (-len(payload) % 4)
        self.records.append(u32(kind, 8 + len(payload)) + payload)
        return self

    def ints(self, kind, *values):
        return self.rec(kind, u32(*values))

    def bytes(self):
        description = "seed\0".encode("utf-16-le")
        body = b"".join(self.records)
        eof = u32(14, 20, 0, 16, 20)
        header_size = 108
        total = header_size + len(description) + (-len(description) % 4) + len(body) + len(eof)
        header = u32(1, 0) + u32(*self.bounds) + u32(*self.frame)
        header += u32(0x464D4520, 0x10000, total, len(self.records) + 2) + u16(16, 0)
        header += u32(len(description) // 2, header_size, 0)
        header += u32(*self.device) + u32(*self.mm)
        header += u32(0, 0, 0) + u32(self.mm[0] * 1000, self.mm[1] * 1000)  # pixel format, OpenGL, µm
        desc = description + b"\0" * (-len(description) % 4)
        size = len(header) + len(desc)
        header = header[:4] + u32(size) + header[8:]
        return header + desc + body + eof


def bounds():
    return u32(0, 0, 1000, 1000)


def pts16(points):
    return bounds() + u32(len(points)) + b"".join(u16(x, y) for x, y in points)


def pts32(points):
    return bounds() + u32(len(points)) + b"".join(u32(x, y) for x, y in points)


def polypoly(polys, small):
    data = bounds() + u32(len(polys), sum(len(p) for p in polys))
    data += b"".join(u32(len(p)) for p in polys)
    for p in polys:
        for x, y in p:
            data += u16(x, y) if small else u32(x, y)
    return data


def pen(e, index, style=0, width=1, colour=0):
    return e.ints(38, index, style, width, 0, colour)


def brush(e, index, style=0, colour=0, hatch=0):
    return e.ints(39, index, style, colour, hatch)


def select(e, index):
    return e.ints(37, index)


def logfontw(height, face, weight=400, italic=0, escapement=0, width=0):
    name = face.encode("utf-16-le")[:62]
    name += b"\0" * (64 - len(name))
    return (u32(height & 0xFFFFFFFF, width, escapement, escapement, weight)
            + bytes([italic, 1 if weight > 600 else 0, 0, 0, 0, 0, 0, 0]) + name)


def exttextoutw(x, y, text, options=0, rect=(0, 0, 0, 0), dx=None, wide=True, mode=1):
    chars = text.encode("utf-16-le" if wide else "latin-1")
    string_at = 76
    chars += b"\0" * (-len(chars) % 4)
    dx_at = string_at + len(chars) if dx else 0
    data = bounds() + u32(mode) + f32(1.0, 1.0)
    data += u32(x & 0xFFFFFFFF, y & 0xFFFFFFFF, len(text), string_at, options) + u32(*rect)
    data += u32(dx_at) + chars
    if dx:
        data += b"".join(u32(d & 0xFFFFFFFF) for d in dx)
    return data


def stretchdibits(x, y, w, h, info, bits, rop=0x00CC0020, src=None, usage=0):
    sx, sy, sw, sh = src or (0, 0, abs(struct.unpack("<i", info[4:8])[0]),
                             abs(struct.unpack("<i", info[8:12])[0]))
    head = 80
    data = bounds() + u32(x, y, sx, sy, sw, sh, head, len(info), head + len(info), len(bits))
    data += u32(usage, rop, w, h)
    return data + info + bits


def bitblt(x, y, w, h, info=b"", bits=b"", rop=0x00CC0020, stretch=False, src=(0, 0)):
    head = 108 if stretch else 100
    data = bounds() + u32(x, y, w, h, rop, src[0], src[1]) + f32(1, 0, 0, 1, 0, 0)
    data += u32(0xFFFFFF, 0)
    if info:
        data += u32(head, len(info), head + len(info), len(bits))
    else:
        data += u32(0, 0, 0, 0)
    if stretch:
        iw = abs(struct.unpack("<i", info[4:8])[0]) if info else w
        ih = abs(struct.unpack("<i", info[8:12])[0]) if info else h
        data += u32(iw, ih)
    return data + info + bits


def region(rects):
    data = u32(32, 1, len(rects), 16 * len(rects), 0, 0, 1000, 1000)
    return data + b"".join(u32(*r) for r in rects)


def extselectcliprgn(mode, rects):
    r = region(rects)
    return u32(len(r), mode) + r


def emf_shapes():
    e = Emf()
    pen(e, 1, 0, 20, rgb(200, 0, 0))
    select(e, 1)
    brush(e, 2, 0, rgb(0, 120, 200))
    select(e, 2)
    e.ints(43, 50, 50, 400, 300)
    e.ints(42, 450, 50, 950, 400)
    e.ints(44, 50, 450, 400, 700, 80, 60)
    e.ints(45, 450, 450, 700, 700, 700, 575, 575, 450)
    e.ints(46, 700, 450, 950, 700, 950, 575, 825, 450)
    e.ints(47, 50, 750, 300, 990, 300, 870, 175, 750)
    e.ints(57, 2)  # clockwise arcs
    e.ints(45, 300, 750, 550, 990, 550, 870, 425, 750)
    e.rec(86, pts16([(600, 750), (950, 800), (800, 990)]))
    e.rec(87, pts16([(10, 10), (990, 10), (990, 990), (10, 990)]))
    e.rec(85, pts16([(100, 900), (200, 700), (300, 1000), (400, 900)]))
    e.rec(91, polypoly([[(100, 100), (200, 100), (150, 200)],
                        [(120, 120), (180, 120), (150, 180)]], True))
    e.rec(90, polypoly([[(500, 500), (600, 600)], [(600, 500), (500, 600)]], True))
    e.ints(27, 10, 500)
    e.ints(54, 990, 500)
    e.ints(54, 500, 990)
    e.ints(15, 20, 20, rgb(0, 0, 0))
    e.ints(40, 1)
    e.ints(40, 2)
    return e


def emf_poly32():
    e = Emf()
    pen(e, 1, 2, 5, rgb(0, 100, 0))  # dotted
    select(e, 1)
    brush(e, 2, 2, rgb(100, 0, 100), 3)  # hatched
    select(e, 2)
    e.ints(19, 2)  # winding
    e.rec(3, pts32([(100, 100), (900, 100), (500, 900), (100, 400), (900, 400)]))
    e.rec(4, pts32([(0, 0), (1000, 1000)]))
    e.rec(2, pts32([(0, 500), (250, 0), (750, 1000), (1000, 500)]))
    e.ints(27, 0, 0)
    e.rec(5, pts32([(100, 50), (200, 300), (300, 50)]))
    e.rec(6, pts32([(400, 400), (500, 100)]))
    e.rec(8, polypoly([[(0, 0), (300, 0), (300, 300)], [(50, 50), (250, 50), (250, 250)]], False))
    e.rec(7, polypoly([[(700, 700), (900, 900)], [(700, 900), (900, 700)]], False))
    e.rec(89, pts16([(10, 10), (20, 990)]))
    e.rec(88, pts16([(30, 30), (60, 90), (90, 30)]))
    return e


def emf_mapping():
    e = Emf()
    e.ints(17, 8)  # anisotropic
    e.ints(9, 200, 100)
    e.ints(10, -100, -50)
    e.ints(11, 1000, 1000)
    e.ints(12, 0, 0)
    brush(e, 1, 0, rgb(10, 200, 10))
    select(e, 1)
    e.ints(43, -100, -50, 0, 0)
    e.ints(33)
    e.ints(31, 2, 1, 3, 2)  # scale viewport
    e.ints(32, 1, 2, 1, 1)  # scale window
    e.ints(42, -100, -50, 100, 50)
    e.ints(34, -1)
    e.rec(35, f32(0.8, 0.3, -0.3, 0.8, 10.0, 5.0))
    e.ints(43, 0, 0, 50, 25)
    e.rec(36, f32(1, 0, 0, 1, 20, 20) + u32(2))  # left multiply
    e.rec(36, f32(1.5, 0, 0, 1.5, 0, 0) + u32(3))  # right multiply
    e.ints(42, 0, 0, 30, 30)
    e.rec(36, f32(1, 0, 0, 1, 0, 0) + u32(1))  # identity
    e.ints(17, 2)  # lo-metric
    e.ints(43, 0, 0, 300, -300)
    e.ints(17, 6)  # twips
    e.ints(43, 0, 0, 600, -600)
    e.ints(17, 7)  # isotropic
    e.ints(9, 10, 40)
    e.ints(11, 100, 100)
    e.ints(42, 0, 0, 10, 40)
    e.ints(17, 1)
    e.ints(33)
    e.ints(33)
    e.ints(34, -2)
    return e


def emf_paths():
    e = Emf()
    pen(e, 1, 0, 30, rgb(0, 0, 150))
    select(e, 1)
    brush(e, 2, 0, rgb(250, 200, 0))
    select(e, 2)
    e.ints(59)
    e.ints(27, 100, 100)
    e.ints(54, 900, 100)
    e.rec(88, pts16([(900, 400), (500, 600), (100, 400)]))
    e.ints(61)
    e.ints(27, 300, 700)
    e.ints(55, 200, 600, 800, 950, 200, 775, 800, 775)
    e.ints(42, 400, 200, 600, 300)
    e.ints(60)
    e.ints(63)
    e.ints(59)
    e.ints(43, 50, 50, 950, 950)
    e.ints(60)
    e.ints(64)
    e.ints(59)
    e.rec(86, pts16([(0, 0), (1000, 0), (500, 1000)]))
    e.ints(60)
    e.ints(19, 1)
    e.ints(62)
    e.ints(59)
    e.ints(54, 10, 10)
    e.ints(68)
    e.ints(59)
    e.ints(27, 0, 0)
    e.ints(60)
    e.ints(64)
    return e


def emf_clip():
    e = Emf()
    brush(e, 1, 0, rgb(200, 0, 200))
    select(e, 1)
    e.ints(30, 100, 100, 900, 900)
    e.ints(29, 400, 400, 600, 600)
    e.ints(43, 0, 0, 1000, 1000)
    e.ints(26, 50, 50)
    e.ints(33)
    e.rec(75, extselectcliprgn(1, [(0, 0, 500, 500), (500, 500, 1000, 1000)]))
    e.rec(75, extselectcliprgn(2, [(200, 0, 300, 1000)]))
    e.rec(75, extselectcliprgn(3, [(0, 200, 1000, 300)]))
    e.rec(75, extselectcliprgn(4, [(450, 450, 550, 550)]))
    brush(e, 2, 0, rgb(0, 200, 0))
    select(e, 2)
    e.ints(42, 0, 0, 1000, 1000)
    e.ints(34, -1)
    e.ints(59)
    e.ints(42, 200, 200, 800, 800)
    e.ints(60)
    e.ints(67, 1)
    e.ints(43, 0, 0, 1000, 1000)
    e.rec(75, u32(0, 5))  # back to no clip
    e.ints(59)
    e.ints(43, 0, 0, 300, 300)
    e.ints(60)
    e.ints(67, 4)
    e.ints(42, 0, 0, 600, 600)
    return e


def emf_text():
    e = Emf()
    e.rec(82, u32(1) + logfontw(-120, "DejaVu Sans"))
    select(e, 1)
    e.ints(24, rgb(0, 0, 200))
    e.ints(25, rgb(255, 255, 0))
    e.ints(18, 2)  # opaque
    e.ints(22, 0)
    e.rec(84, exttextoutw(50, 50, "Hello, metafile"))
    e.ints(22, 24 | 6)  # baseline, centre
    e.rec(84, exttextoutw(500, 300, "Centred Ā", options=4, rect=(100, 200, 900, 400),
                          dx=[60] * 9))
    e.ints(22, 8 | 2)  # bottom, right
    e.rec(84, exttextoutw(950, 950, "clip", options=2 | 4, rect=(700, 850, 950, 950)))
    e.rec(82, u32(2) + logfontw(80, "Tahoma", weight=700, italic=1, escapement=450))
    select(e, 2)
    e.ints(18, 1)  # transparent
    e.ints(22, 1)  # update current position
    e.ints(27, 100, 800)
    e.rec(83, exttextoutw(0, 0, "Rotated ANSI", wide=False))
    e.rec(84, exttextoutw(300, 600, "dy", options=0x2000, dx=[40, 5, 40, -5]))
    e.rec(82, u32(3) + logfontw(-60, "Nonexistent Face", width=90))
    select(e, 3)
    e.rec(84, exttextoutw(100, 700, "wide"))
    e.rec(84, exttextoutw(100, 750, ""))
    return e


def emf_dib(depth, compression=0, top_down=False, masks=None, header=40):
    e = Emf()
    w, h = 13, 9
    bits = None
    if compression == 1:
        bits = rle8(w, h)
    elif compression == 2:
        bits = rle4(w, h)
    info, bits = dib(w, -h if top_down else h, depth, compression, bits=bits, masks=masks,
                     header=header)
    e.rec(81, stretchdibits(100, 100, 800, 800, info, bits))
    e.rec(81, stretchdibits(0, 0, 300, 200, info, bits, rop=0x008800C6, src=(2, 1, 5, 4)))
    return e


def emf_blits():
    e = Emf()
    info, bits = dib(8, 8, 24)
    e.rec(76, bitblt(0, 0, 500, 500, info, bits))
    e.rec(77, bitblt(500, 0, 500, 500, info, bits, stretch=True))
    e.rec(77, bitblt(0, 500, 500, 500, info, bits, rop=0x00660046, stretch=True))
    e.rec(77, bitblt(500, 500, 500, 500, info, bits, rop=0x00EE0086, stretch=True))
    e.rec(77, bitblt(250, 250, 500, 500, info, bits, rop=0x00330008, stretch=True))
    brush(e, 1, 0, rgb(0, 255, 0))
    select(e, 1)
    e.rec(76, bitblt(100, 100, 200, 200, rop=0x00F00021))  # PATCOPY
    e.rec(76, bitblt(300, 300, 200, 200, rop=0x00000042))  # BLACKNESS
    e.rec(76, bitblt(600, 600, 200, 200, rop=0x00FF0062))  # WHITENESS
    e.rec(76, bitblt(700, 100, 200, 200, rop=0x00550009))  # DSTINVERT
    return e


def emf_brushes():
    e = Emf()
    for i, hatch in enumerate(range(6)):
        brush(e, 10 + i, 2, rgb(40 * i, 0, 200), hatch)
        select(e, 10 + i)
        e.ints(43, 160 * i, 0, 160 * i + 150, 150)
    info, bits = dib(8, 8, 1, table=[rgb(0, 0, 0), rgb(255, 255, 255)])
    e.rec(93, u32(20, 0, 32, len(info), 32 + len(info), len(bits)) + info + bits)
    select(e, 20)
    e.ints(43, 0, 200, 500, 500)
    info, bits = dib(4, 4, 8)
    e.rec(94, u32(21, 0, 32, len(info), 32 + len(info), len(bits)) + info + bits)
    select(e, 21)
    e.ints(42, 500, 200, 1000, 500)
    for i, style in enumerate([0x10000, 0x10001, 0x10002, 0x10003, 0x10004, 0x10005,
                               0x10100, 0x10200, 0x11000, 0x12000, 0x1, 0x10007]):
        e.rec(95, u32(30 + i, 0, 0, 0, 0, style, 12, 0, rgb(0, 20 * i, 0), 0, 0))
        select(e, 30 + i)
        e.ints(27, 20, 550 + 35 * i)
        e.ints(54, 980, 560 + 35 * i)
    e.rec(95, u32(50, 0, 0, 0, 0, 0x10000, 10, 1, 0, 0, 0))  # null brush: no stroke
    select(e, 50)
    e.ints(43, 0, 0, 100, 100)
    for stock in [0x80000000, 0x80000001, 0x80000004, 0x80000005, 0x80000006, 0x80000007,
                  0x80000008, 0x8000000A, 0x8000000D, 0x80000012]:
        select(e, stock)
        e.ints(42, 400, 400, 600, 600)
    e.ints(40, 20)
    select(e, 20)  # deleted: ignored
    return e


def emf_gradient_rop():
    e = Emf()
    verts = [(0, 0, 0xFF00, 0, 0), (500, 500, 0, 0xFF00, 0), (1000, 0, 0, 0, 0xFF00),
             (500, 1000, 0x8000, 0x8000, 0x8000)]
    vb = b"".join(u32(x, y) + u16(r, g, b, 0) for x, y, r, g, b in verts)
    e.rec(118, bounds() + u32(4, 2, 0) + vb + u32(0, 1, 1, 3))
    e.rec(118, bounds() + u32(4, 1, 1) + vb + u32(2, 3))
    e.rec(118, bounds() + u32(4, 2, 2) + vb + u32(0, 1, 2, 1, 2, 3))
    brush(e, 1, 0, rgb(255, 0, 0))
    select(e, 1)
    pen(e, 2, 0, 10, rgb(0, 0, 255))
    select(e, 2)
    for i, rop in enumerate(range(1, 17)):
        e.ints(20, rop)
        e.ints(43, 60 * i, 600, 60 * i + 80, 900)
    e.ints(49, 5)  # a palette's slot (its entries are not read)
    select(e, 5)
    e.rec(70, u32(8) + b"EMF+" + u32(0x4001, 28, 16, 0))  # an EMF+ header in a comment
    e.rec(70, u32(4) + b"note")
    return e


def emf_odd_state():
    # Stock objects of every kind, the null brush, the metric and English mapping modes, a
    # world transform set outright and rotated text, many fonts (past the player's cache), a
    # region that replaces the clip and a run-length bitmap with a delta.
    e = Emf()
    for stock in [0x80000002, 0x80000003, 0x8000000C, 0x80000010, 0x80000063]:
        select(e, stock)
        e.ints(43, 0, 0, 200, 200)
    brush(e, 1, 1)
    select(e, 1)
    e.ints(42, 100, 100, 300, 300)
    for mode in (3, 4, 5):
        e.ints(17, mode)
        e.ints(43, 0, 0, 500, -500)
    e.ints(17, 1)
    e.rec(36, f32(0.0, 1.0, -1.0, 0.0, 600.0, 100.0) + u32(4))
    e.rec(82, u32(2) + logfontw(-50, "DejaVu Sans"))
    select(e, 2)
    e.rec(84, exttextoutw(0, 0, "turned \U0001F600 x\u0301", dx=[30] * 12))
    e.rec(36, f32(1, 0, 0, 1, 0, 0) + u32(1))
    for i in range(70):
        e.rec(82, u32(10 + i) + logfontw(-10 - i, "DejaVu Sans Mono" if i % 2 else "DejaVu Serif"))
        select(e, 10 + i)
        e.rec(84, exttextoutw(10 * i, 900, "f"))
    e.rec(75, extselectcliprgn(5, [(100, 100, 600, 600)]))
    info, bits = dib(16, 8, 8, 1, bits=rle8_delta(16, 8))
    e.rec(81, stretchdibits(0, 0, 1000, 1000, info, bits))
    return e


def extpen(e, index, style, width, brush_style, colour=0, hatch=0, info=b"", bits=b""):
    head = 52 if info else 0
    data = u32(index, head, len(info), head + len(info) if info else 0, len(bits))
    data += u32(style, width, brush_style, colour, hatch, 0)
    return e.rec(95, data + info + bits)


def emf_brushed_pens():
    # EXTCREATEPEN's hatched and pattern brushes, on transparent and opaque backgrounds.
    e = Emf()
    e.ints(18, 1)
    extpen(e, 1, 0x10200, 80, 2, rgb(200, 0, 0), 1)
    select(e, 1)
    e.ints(27, 100, 100).ints(54, 900, 100)
    e.ints(18, 2).ints(25, rgb(0, 0, 200))
    extpen(e, 2, 0x12100, 60, 2, rgb(0, 150, 0), 5)
    select(e, 2)
    e.rec(87, pts16([(100, 300), (900, 300), (500, 600)]))
    info, bits = dib(4, 4, 24)
    extpen(e, 3, 0x10000, 100, 6, 0, 0, info, bits)
    select(e, 3)
    e.ints(42, 200, 600, 800, 950)
    info, bits = dib(8, 8, 1, table=[rgb(255, 0, 0), rgb(255, 255, 255)])
    extpen(e, 4, 0x10000, 50, 3, 0, 0, info, bits)
    select(e, 4)
    e.ints(27, 0, 990).ints(54, 1000, 0)
    extpen(e, 5, 0x10000, 50, 5, 1, 0, info, bits)  # DIB_PAL_COLORS
    select(e, 5)
    e.ints(27, 0, 0).ints(54, 1000, 1000)
    return e


def setdibits(x, y, info, bits, src, start, scans, usage=0):
    head = 76
    data = bounds() + u32(x, y, *src) + u32(head, len(info), head + len(info), len(bits))
    return data + u32(usage, start, scans) + info + bits


def emf_dib_bands():
    # SETDIBITSTODEVICE in bands of rows, bottom-up and top-down, one past the bitmap.
    e = Emf()
    info, _ = dib(40, 40, 24)
    for start in (0, 10, 20, 30, 50):
        band_info, band = dib(40, 10, 24)
        e.rec(80, setdibits(100, 100, info, band, (0, 0, 40, 40), start, 10))
    info, _ = dib(40, -40, 24)
    band_info, band = dib(40, -10, 24)
    e.rec(80, setdibits(500, 500, info, band, (5, 5, 30, 30), 10, 10))
    info, _ = dib(16, 16, 8)
    _, band = dib(16, 8, 8)
    e.rec(80, setdibits(700, 100, info, band, (0, 4, 16, 8), 4, 8))
    return e


def emf_layout():
    # SETLAYOUT mirrors the device, with and without bitmaps kept as they are.
    e = Emf()
    e.ints(115, 1)
    brush(e, 1, 0, rgb(200, 0, 0))
    select(e, 1)
    e.ints(43, 0, 0, 300, 1000)
    info, bits = dib(2, 2, 24)
    e.rec(81, stretchdibits(0, 0, 500, 500, info, bits))
    e.rec(82, u32(2) + logfontw(-120, "DejaVu Sans"))
    select(e, 2)
    e.rec(84, exttextoutw(100, 600, "mirror"))
    e.ints(33)
    e.ints(115, 9)
    e.rec(81, stretchdibits(500, 500, 500, 500, info, bits))
    e.ints(34, -1)
    e.ints(75, 0, 5)
    return e


def emf_palette():
    # Logical palettes: created, selected, changed, resized; colours and bitmaps that index them.
    e = Emf()
    entries = [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)]
    e.rec(49, u32(1) + u16(0x300, len(entries)) + b"".join(u32(c) for c in entries))
    e.ints(48, 1)
    e.ints(52)
    brush(e, 2, 0, 0x01000002)
    select(e, 2)
    e.ints(43, 0, 0, 500, 500)
    e.rec(50, u32(1, 1, 2) + u32(rgb(10, 20, 30), rgb(40, 50, 60)))
    e.ints(51, 1, 2)
    e.ints(51, 1, 300)
    e.ints(24, 0x01000001)
    e.ints(25, 0x01000007)
    e.rec(82, u32(3) + logfontw(-120, "DejaVu Sans"))
    select(e, 3)
    e.rec(84, exttextoutw(100, 600, "palette", options=2, rect=(90, 590, 600, 800)))
    info, bits = dib(4, 4, 8, table=[])
    info = info[:32] + u32(4) + info[36:] + u16(0, 1, 2, 300)
    e.rec(81, stretchdibits(500, 500, 500, 500, info, bits, usage=1))
    e.rec(94, u32(4, 1, 32, len(info), 32 + len(info), len(bits)) + info + bits)
    select(e, 4)
    e.ints(43, 500, 0, 1000, 500)
    e.ints(48, 0x8000000F)
    e.ints(15, 10, 10, 0x01000005)
    e.ints(48, 99)  # no such palette
    return e


def emf_rotated_text():
    # Text along an escapement on pages whose y goes down and up, in every alignment.
    e = Emf()
    e.ints(17, 8).ints(9, 1000, -1000).ints(10, 0, 1000).ints(11, 1000, 1000)
    e.ints(18, 1)
    for i, (escapement, align) in enumerate([(900, 24), (2700, 24), (900, 0), (900, 8),
                                             (900, 24 | 2), (450, 24 | 6), (900, 24 | 1),
                                             (900, 24 | 2 | 1), (900, 6 | 1)]):
        e.rec(82, u32(1) + logfontw(-100, "DejaVu Sans", escapement=escapement))
        select(e, 1)
        e.ints(22, align)
        e.ints(27, 100 + 90 * i, 500)
        e.rec(84, exttextoutw(100 + 90 * i, 500, "Axis", dx=[60, 60, 60, 60]))
    return e


def emf_plus_only():
    e = Emf()
    e.rec(70, u32(28) + b"EMF+" + u32(0x4001, 28, 16, 0xDBC01002, 0, 96, 96))
    e.rec(70, u32(16) + b"EMF+" + u32(0x4002, 12, 12))
    return e


# EMF+ records inside GDI comments of a dual file (a GDI drawing follows for other readers).


def plus(kind, flags, data=b""):
    data += b"\0" * (-len(data) % 4)
    return u16(kind, flags) + u32(12 + len(data), len(data)) + data


def plus_object(kind, slot, data):
    return plus(0x4008, (kind << 8) | slot, data)


def plus_file(*records):
    e = Emf()
    body = plus(0x4001, 1, u32(0xDBC01002, 0, 96, 96)) + b"".join(records)
    e.rec(70, u32(4 + len(body)) + b"EMF+" + body)
    brush(e, 1, 0, rgb(200, 200, 200))
    select(e, 1)
    e.ints(43, 100, 100, 900, 900)
    eof = plus(0x4002, 0)
    e.rec(70, u32(4 + len(eof)) + b"EMF+" + eof)
    return e


def plus_solid(argb):
    return u32(0xDBC01002, 0, argb)


def emf_plus_path():
    points = [(100.0, 100.0), (900.0, 150.0), (500.0, 900.0), (150.0, 600.0)]
    path = u32(0xDBC01002, len(points), 0) + b"".join(f32(x, y) for x, y in points)
    path += bytes([0x00, 0x01, 0x01, 0x81])  # start, lines, the last closing the figure
    pen_data = u32(0xDBC01002, 0, 0x20, 0) + f32(12.0) + u32(1) + plus_solid(0xFF2040C0)
    return plus_file(
        plus_object(1, 0, plus_solid(0xC0C03020)),
        plus_object(3, 1, path),
        plus_object(2, 2, pen_data),
        plus(0x4014, 1, u32(0)),  # fill the path with the brush object
        plus(0x4015, 1, u32(2)),  # stroke it with the pen
        plus(0x4014, 0x8001, u32(0x8040A040)),  # fill it again in a colour of its own
    )


def emf_plus_gradient():
    linear = u32(0xDBC01002, 4, 0, 0) + f32(100.0, 100.0, 800.0, 400.0)
    linear += u32(0xFFFF0000, 0xFF0000FF, 0, 0)
    return plus_file(
        plus_object(1, 0, linear),
        plus(0x400A, 0, u32(0, 1) + f32(100.0, 100.0, 800.0, 400.0)),
        plus(0x400E, 0, u32(0) + f32(200.0, 500.0, 600.0, 300.0)),  # an ellipse of it
        plus(0x402A, 0, f32(0.8, 0.2, -0.2, 0.8, 100.0, 50.0)),  # SETWORLDTRANSFORM
        plus(0x400A, 0x8000, u32(0xC000FF00, 1) + f32(0.0, 0.0, 300.0, 300.0)),
    )


def emf_plus_string():
    family = "DejaVu Sans"
    font = u32(0xDBC01002) + f32(60.0) + u32(0, 0, 0, len(family))
    font += family.encode("utf-16-le")
    text = "Mirvane EMF+"
    layout = f32(100.0, 100.0, 0.0, 0.0)
    wrapped = f32(100.0, 400.0, 300.0, 400.0)
    return plus_file(
        plus_object(6, 0, font),
        plus(0x401C, 0x8000, u32(0xFF000000, 0xFF, len(text)) + layout + text.encode("utf-16-le")),
        plus(0x401C, 0x8000, u32(0xFF802020, 0xFF, len(text)) + wrapped + text.encode("utf-16-le")),
    )


def plus_bitmap(width, height, stride, fmt, pixels, palette=None):
    data = u32(0xDBC01002, 1, width, height, stride, fmt, 0)
    if palette is not None:
        data += u32(0, len(palette), *palette)
    return data + pixels


def emf_plus_brushes():
    # A hatch, a texture of an indexed bitmap (flipped tiles), a clamped one, and a path
    # gradient with surround colours, blend factors and focus scales.
    hatch = u32(0xDBC01002, 1, 44, 0xFF0000C0, 0xFFFFFFE0)
    tile = plus_bitmap(3, 2, 4, 0x00030402, bytes([0x12, 0x30, 0, 0, 0x21, 0x03, 0, 0]),
                       [0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF])
    texture = u32(0xDBC01002, 2, 0x02, 3) + f32(40.0, 0.0, 0.0, 40.0, 10.0, 20.0) + tile
    clamped = u32(0xDBC01002, 2, 0, 4) + tile
    star = [(500, 100), (600, 400), (900, 400), (650, 600), (750, 900), (500, 700), (250, 900),
            (350, 600), (100, 400), (400, 400)]
    gradient = u32(0xDBC01002, 3, 0x02 | 0x08 | 0x40, 0, 0xFF000000) + f32(500.0, 500.0)
    gradient += u32(3, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF) + u32(len(star))
    gradient += b"".join(f32(float(x), float(y)) for x, y in star)
    gradient += f32(1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
    gradient += u32(3) + f32(0.0, 0.5, 1.0) + f32(0.0, 0.8, 1.0)
    gradient += u32(2) + f32(0.3, 0.2)
    return plus_file(
        plus_object(1, 0, hatch),
        plus_object(1, 1, texture),
        plus_object(1, 2, clamped),
        plus_object(1, 3, gradient),
        plus(0x401D, 0, u32(3, 5)),  # SETRENDERINGORIGIN
        plus(0x400A, 0, u32(0, 1) + f32(0.0, 0.0, 500.0, 300.0)),
        plus(0x400A, 0, u32(1, 1) + f32(500.0, 0.0, 500.0, 300.0)),
        plus(0x400A, 0, u32(2, 1) + f32(0.0, 300.0, 500.0, 300.0)),
        plus(0x400E, 0, u32(3) + f32(100.0, 100.0, 800.0, 800.0)),
    )


def emf_plus_images():
    # Bitmaps of 1, 8 and 16 bits, an EMF inside (itself with EMF+ records) drawn with a colour
    # matrix, source-copy compositing, the terminal-server records and a glyph-index string.
    inner = emf_plus_gradient().bytes()
    metafile = u32(0xDBC01002, 2, 3, len(inner)) + inner
    one = plus_bitmap(9, 2, 4, 0x00030101, bytes([0xA5, 0x80, 0, 0, 0x5A, 0x00, 0, 0]),
                      [0xFF000000, 0xFFFFFFFF])
    eight = plus_bitmap(2, 2, 4, 0x00030803, bytes([0, 1, 0, 0, 1, 0, 0, 0]),
                        [0xFF102030, 0xFFF0E0D0])
    sixteen = plus_bitmap(2, 2, 4, 0x00061007, u16(0x801F, 0x7C00, 0xFFFF, 0x03E0))
    draw = lambda slot, box: plus(0x401A, slot, u32(0, 2) + f32(0.0, 0.0, 2.0, 2.0) + f32(*box))
    identity_swap = f32(0, 0, 1, 0, 0,  0, 1, 0, 0, 0,  1, 0, 0, 0, 0,  0, 0, 0, 1, 0,  0, 0, 0, 0, 1)
    colour_matrix = bytes.fromhex("15268f713379e340a5115f68fe14dd74") + u32(100) + identity_swap
    ts_graphics = bytes([2, 0, 0, 0]) + u16(0, 0, 0) + bytes([0, 0]) + f32(0.5, 0.0, 0.0, 0.5, 0.0, 0.0)
    family = "DejaVu Sans"
    font = u32(0xDBC01002) + f32(80.0) + u32(0, 0, 0, len(family)) + family.encode("utf-16-le")
    glyphs = u32(0xFF000000, 0, 0, 3) + u16(43, 44, 45) + f32(100.0, 900.0, 160.0, 900.0, 220.0, 900.0)
    return plus_file(
        plus_object(5, 0, one),
        plus_object(5, 1, eight),
        plus_object(5, 2, sixteen),
        plus_object(5, 3, metafile),
        plus_object(6, 4, font),
        draw(0, (0.0, 0.0, 300.0, 300.0)),
        draw(1, (300.0, 0.0, 300.0, 300.0)),
        plus(0x4038, 0, colour_matrix),
        plus(0x401A, 3, u32(0, 2) + f32(0.0, 0.0, 1000.0, 1000.0) + f32(600.0, 0.0, 400.0, 400.0)),
        plus(0x4023, 1),  # source copy
        draw(2, (0.0, 300.0, 300.0, 300.0)),
        plus(0x4023, 0),
        plus(0x4039, 0, ts_graphics),
        plus(0x403A, 1, u16(100, 100, 900, 900)),
        plus(0x400A, 0x8000, u32(0x800000FF, 1) + f32(0.0, 0.0, 2000.0, 2000.0)),
        plus(0x402B, 0),
        plus(0x4036, 0x8004, glyphs),
    )


def emf_bounds_only():
    e = Emf(frame=(0, 0, 0, 0), bounds=(-20, -10, 180, 90), device=(1920, 1080), mm=(508, 286))
    brush(e, 1, 0, rgb(30, 30, 30))
    select(e, 1)
    e.ints(42, -20, -10, 180, 90)
    return e


# ----------------------------------------------------------------------------------------------
# WMF


class Wmf:
    def __init__(self, placeable=(0, 0, 1000, 1000), inch=1000, objects=8, window=None):
        self.records = []
        self.placeable, self.inch, self.objects = placeable, inch, objects
        if window:
            self.rec(0x020B, u16(window[1], window[0]))
            self.rec(0x020C, u16(window[3], window[2]))

    def rec(self, function, payload=b""):
        if len(payload) % 2:
            payload += b"\0"
        self.records.append(u32(3 + len(payload) // 2) + u16(function) + payload)
        return self

    def words(self, function, *values):
        return self.rec(function, u16(*values))

    def bytes(self):
        body = b"".join(self.records) + u32(3) + u16(0)
        biggest = max(len(r) for r in self.records + [b"\0" * 6]) // 2
        header = u16(1, 9, 0x0300) + u32(9 + len(body) // 2) + u16(self.objects) + u32(biggest)
        header += u16(0)
        if self.placeable is None:
            return header + body
        l, t, r, b = self.placeable
        words = [0xCDD7, 0x9AC6, 0, l, t, r, b, self.inch, 0, 0]
        checksum = 0
        for w in words[:10]:
            checksum ^= w & 0xFFFF
        return u16(*words[:10]) + u16(checksum) + header + body


def wmf_shapes(placeable=True):
    w = Wmf(window=None if placeable else (0, 0, 1000, 1000),
            placeable=(0, 0, 1000, 1000) if placeable else None)
    w.rec(0x02FA, u16(0, 20, 0) + u32(rgb(200, 0, 0)))
    w.rec(0x02FC, u16(0) + u32(rgb(0, 100, 250)) + u16(0))
    w.words(0x012D, 0)
    w.words(0x012D, 1)
    w.words(0x041B, 300, 400, 50, 50)  # bottom, right, top, left
    w.words(0x0418, 400, 950, 50, 450)
    w.words(0x061C, 60, 80, 700, 400, 450, 50)
    w.words(0x0817, 450, 575, 575, 700, 700, 700, 450, 450)
    w.words(0x081A, 450, 825, 575, 950, 700, 950, 450, 700)
    w.words(0x0830, 750, 175, 870, 300, 990, 300, 750, 50)
    w.rec(0x0324, u16(3, 600, 750, 950, 800, 800, 990))
    w.rec(0x0325, u16(4, 10, 10, 990, 10, 990, 990, 10, 990))
    w.rec(0x0538, u16(2, 3, 3, 100, 100, 200, 100, 150, 200, 120, 120, 180, 120, 150, 180))
    w.words(0x0106, 2)
    w.words(0x0214, 500, 10)
    w.words(0x0213, 500, 990)
    w.words(0x0213, 990, 500)
    w.rec(0x02FA, u16(5, 1, 0) + u32(0))  # null pen
    w.words(0x01F0, 0)
    w.words(0x012D, 2)
    w.rec(0x02FC, u16(2) + u32(rgb(0, 0, 0)) + u16(4))  # hatched
    w.words(0x012D, 0)
    w.words(0x041B, 1000, 1000, 900, 900)
    w.words(0x012D, 7)  # an empty slot: ignored
    return w


def wmf_mapping(placeable=True):
    w = Wmf(window=None if placeable else (-500, -500, 1000, 1000),
            placeable=(-500, -500, 500, 500) if placeable else None, inch=1440)
    w.words(0x0103, 8)
    w.words(0x020B, -250, -250)
    w.words(0x020C, 500, 500)
    w.words(0x020D, 0, 0)
    w.words(0x020E, 1000, 1000)
    w.rec(0x02FC, u16(0) + u32(rgb(0, 200, 100)) + u16(0))
    w.words(0x012D, 0)
    w.words(0x001E)
    w.words(0x041B, 0, 0, -250, -250)
    w.words(0x0103, 7)
    w.words(0x020C, 100, 400)
    w.words(0x0418, 100, 100, 0, 0)
    w.words(0x0127, -1)
    w.words(0x0102, 1)
    w.words(0x0104, 7)
    w.words(0x0418, 250, 250, 0, 0)
    w.words(0x0104, 13)
    w.words(0x0201, 0, 0)
    w.words(0x001E)
    w.words(0x001E)
    w.words(0x0127, -5)
    return w


def wmf_clip(placeable=True):
    w = Wmf(placeable=(0, 0, 800, 600) if placeable else None,
            window=None if placeable else (0, 0, 800, 600), inch=96)
    w.rec(0x02FC, u16(0) + u32(rgb(150, 0, 0)) + u16(0))
    w.words(0x012D, 0)
    w.words(0x0416, 500, 700, 100, 100)
    w.words(0x0415, 400, 500, 200, 300)
    w.words(0x041B, 600, 800, 0, 0)
    w.rec(0x06FF, u16(0, 6, 0, 0, 0, 50, 0, 2, 0, 0, 0, 0, 100, 100) + u16(0) * 8)
    w.words(0x012D, 1)
    w.words(0x01F0, 1)
    return w


def wmf_text(placeable=True):
    w = Wmf(placeable=(0, 0, 2000, 1000) if placeable else None,
            window=None if placeable else (0, 0, 2000, 1000), inch=1440)
    face = b"DejaVu Serif\0"
    w.rec(0x02FB, u16(-200, 0, 0, 0, 700) + bytes([1, 1, 0, 0, 0, 0, 0, 0]) + face)
    w.words(0x012D, 0)
    w.words(0x0209, 0, 150)  # text colour (COLORREF as two words)
    w.words(0x012E, 0)
    w.rec(0x0521, u16(5) + b"Hello\0" + u16(100, 100))
    w.words(0x012E, 24 | 6)
    w.words(0x0102, 2)
    text = b"Opaque"
    w.rec(0x0A32, u16(500, 1000, len(text), 2 | 4, 800, 300, 1200, 600) + text
          + u16(*([120] * len(text))))
    w.rec(0x0A32, u16(800, 200, 3, 0) + b"abc\0")
    w.rec(0x02FB, u16(150, 40, 900, 900, 400) + bytes([0, 0, 1, 0, 0, 0, 0, 0]) + b"Sans")
    w.words(0x012D, 1)
    w.words(0x012E, 1)
    w.words(0x0214, 900, 100)
    w.rec(0x0521, u16(7) + b"escaped\0" + u16(0, 0))
    return w


def wmf_dib(placeable=True, depth=24, compression=0):
    w = Wmf(placeable=(0, 0, 1000, 1000) if placeable else None,
            window=None if placeable else (0, 0, 1000, 1000))
    width, height = 11, 7
    bits = rle8(width, height) if compression == 1 else rle4(width, height) if compression == 2 \
        else None
    info, bits = dib(width, height, depth, compression, bits=bits)
    # STRETCHDIB: rop, usage, srcH, srcW, srcY, srcX, destH, destW, destY, destX, DIB
    w.rec(0x0F43, u32(0x00CC0020) + u16(0, height, width, 0, 0, 500, 500, 0, 0) + info + bits)
    # DIBSTRETCHBLT: rop, srcH, srcW, srcY, srcX, destH, destW, destY, destX, DIB
    w.rec(0x0B41, u32(0x00CC0020) + u16(3, 4, 1, 2, 400, 400, 500, 500) + info + bits)
    w.rec(0x0B41, u32(0x00660046) + u16(height, width, 0, 0, 400, 400, 100, 550) + info + bits)
    pattern, pbits = dib(8, 8, 1, table=[rgb(255, 0, 0), rgb(255, 255, 255)])
    w.rec(0x0142, u16(5, 0) + pattern + pbits)
    w.words(0x012D, 0)
    w.words(0x041B, 1000, 500, 500, 0)
    w.rec(0x0B41, u32(0x00F00021) + u16(0, 0, 0, 0, 200, 200, 800, 800))  # pattern, no DIB
    return w


def wmf_objects():
    # A small object table: creations past it are dropped, deletions free slots for reuse.
    w = Wmf(objects=2)
    w.rec(0x02FC, u16(0) + u32(rgb(255, 0, 0)) + u16(0))
    w.rec(0x02FC, u16(0) + u32(rgb(0, 255, 0)) + u16(0))
    w.rec(0x02FC, u16(0) + u32(rgb(0, 0, 255)) + u16(0))
    w.words(0x012D, 1)
    w.words(0x041B, 500, 500, 0, 0)
    w.words(0x01F0, 0)
    w.rec(0x00F7, u16(0x300, 1) + u32(rgb(1, 2, 3)))
    w.rec(0x01F9, u16(0))
    w.words(0x012D, 0)
    w.words(0x0418, 1000, 1000, 500, 500)
    return w


def wmf_palette():
    # Palettes, DIB_PAL_COLORS bitmaps, a band of a bitmap and the mirrored layout.
    w = Wmf()
    entries = [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)]
    w.rec(0x00F7, u16(0x300, len(entries)) + b"".join(u32(c) for c in entries))
    w.words(0x0234, 0)
    w.words(0x0035)
    w.rec(0x02FC, u16(0) + u32(0x01000002) + u16(0))
    w.words(0x012D, 1)
    w.words(0x041B, 500, 500, 0, 0)
    w.rec(0x0037, u16(1, 2) + u32(rgb(9, 9, 9), rgb(8, 8, 8)))
    w.words(0x0139, 1)
    w.words(0x0139, 2000)
    info, bits = dib(8, 8, 8, table=[])
    info = info[:32] + u32(2) + info[36:] + u16(1, 400)
    w.rec(0x0142, u16(5, 1) + info + bits)
    w.words(0x012D, 2)
    w.words(0x041B, 1000, 1000, 500, 500)
    w.rec(0x0F43, u32(0x00CC0020) + u16(1, 8, 8, 0, 0, 500, 500, 500, 0) + info + bits)
    whole, _ = dib(20, 20, 24)
    _, band = dib(20, 5, 24)
    # SETDIBTODEV: usage, scans, start, y, x (source), height, width, y, x (destination), DIB
    w.rec(0x0D33, u16(0, 5, 5, 0, 0, 20, 20, 600, 600) + whole + band)
    w.rec(0x0D33, u16(0, 5, 30, 0, 0, 20, 20, 600, 600) + whole + band)
    w.words(0x0149, 1, 0)
    w.words(0x0418, 300, 300, 0, 0)
    w.words(0x0149, 9, 0)
    w.rec(0x0B41, u32(0x00CC0020) + u16(8, 8, 0, 0, 300, 300, 0, 700) + info[:32] + u32(0)
          + info[36:40] + bits)
    return w


def wmf_embedded_emf(chunk=64, spoil=False):
    # A WMF that carries a whole EMF in its WMFC escape records, and draws on its own as well.
    emf = emf_shapes().bytes()
    folded = 0
    for i in range(0, len(emf), 2):
        folded ^= struct.unpack_from("<H", emf, i)[0]
    checksum = (~folded) & 0xFFFF
    if spoil:
        checksum ^= 0x8000  # neither of the two forms writers use
    w = Wmf()
    chunks = [emf[i:i + chunk] for i in range(0, len(emf), chunk)]
    remaining = len(emf)
    for n, data in enumerate(chunks):
        remaining -= len(data)
        head = u16(0x000F, 34 + len(data)) + u32(0x43464D57, 1, 0x10000)
        head += u16(checksum if n == 0 else 0) + u32(0, len(chunks), len(data), remaining, len(emf))
        w.rec(0x0626, head + data)
    w.rec(0x02FC, u16(0) + u32(rgb(0, 100, 250)) + u16(0))
    w.words(0x012D, 0)
    w.words(0x041B, 300, 400, 50, 50)
    return w


SEEDS = {
    "emf-shapes.emf": emf_shapes,
    "emf-poly32.emf": emf_poly32,
    "emf-mapping.emf": emf_mapping,
    "emf-paths.emf": emf_paths,
    "emf-clip.emf": emf_clip,
    "emf-text.emf": emf_text,
    "emf-dib1.emf": lambda: emf_dib(1),
    "emf-dib4.emf": lambda: emf_dib(4),
    "emf-dib4-rle.emf": lambda: emf_dib(4, 2),
    "emf-dib8.emf": lambda: emf_dib(8, top_down=True),
    "emf-dib8-rle.emf": lambda: emf_dib(8, 1),
    "emf-dib16.emf": lambda: emf_dib(16),
    "emf-dib16-masks.emf": lambda: emf_dib(16, 3, masks=[0xF800, 0x07E0, 0x001F]),
    "emf-dib16-v4.emf": lambda: emf_dib(16, 3, header=108),
    "emf-dib24.emf": lambda: emf_dib(24),
    "emf-dib32.emf": lambda: emf_dib(32, top_down=True),
    "emf-dib32-masks.emf": lambda: emf_dib(32, 3, masks=[0xFF0000, 0xFF00, 0xFF]),
    "emf-blits.emf": emf_blits,
    "emf-brushes-pens.emf": emf_brushes,
    "emf-gradient-rop.emf": emf_gradient_rop,
    "emf-odd-state.emf": emf_odd_state,
    "emf-brushed-pens.emf": emf_brushed_pens,
    "emf-dib-bands.emf": emf_dib_bands,
    "emf-layout.emf": emf_layout,
    "emf-palette.emf": emf_palette,
    "emf-rotated-text.emf": emf_rotated_text,
    "emf-plus-only.emf": emf_plus_only,
    "emf-bounds-only.emf": emf_bounds_only,
    "emf-plus-path.emf": emf_plus_path,
    "emf-plus-gradient.emf": emf_plus_gradient,
    "emf-plus-string.emf": emf_plus_string,
    "emf-plus-brushes.emf": emf_plus_brushes,
    "emf-plus-images.emf": emf_plus_images,
    "wmf-shapes-placeable.wmf": lambda: wmf_shapes(True),
    "wmf-shapes.wmf": lambda: wmf_shapes(False),
    "wmf-mapping-placeable.wmf": lambda: wmf_mapping(True),
    "wmf-mapping.wmf": lambda: wmf_mapping(False),
    "wmf-clip-placeable.wmf": lambda: wmf_clip(True),
    "wmf-clip.wmf": lambda: wmf_clip(False),
    "wmf-text-placeable.wmf": lambda: wmf_text(True),
    "wmf-text.wmf": lambda: wmf_text(False),
    "wmf-dib24-placeable.wmf": lambda: wmf_dib(True, 24),
    "wmf-dib8.wmf": lambda: wmf_dib(False, 8),
    "wmf-dib8-rle-placeable.wmf": lambda: wmf_dib(True, 8, 1),
    "wmf-dib4-rle.wmf": lambda: wmf_dib(False, 4, 2),
    "wmf-dib1-placeable.wmf": lambda: wmf_dib(True, 1),
    "wmf-dib32.wmf": lambda: wmf_dib(False, 32),
    "wmf-objects-placeable.wmf": wmf_objects,
    "wmf-palette-layout-band.wmf": wmf_palette,
    "wmf-embedded-emf.wmf": wmf_embedded_emf,
    "wmf-embedded-emf-one-chunk.wmf": lambda: wmf_embedded_emf(chunk=8192),
    "wmf-embedded-emf-spoilt.wmf": lambda: wmf_embedded_emf(spoil=True),
}


def main():
    OUT.mkdir(exist_ok=True)
    for name, make in SEEDS.items():
        (OUT / name).write_bytes(make().bytes())
    print("wrote %d seeds to %s" % (len(SEEDS), OUT))


if __name__ == "__main__":
    main()
