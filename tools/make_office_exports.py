#!/usr/bin/env python3
"""Writes a few drawings as an office suite exports them to EMF, for the metafile benchmark.

Usage: tools/make_office_exports.py OUTDIR

Sources are written as SVG and converted with LibreOffice (soffice --headless --convert-to
emf): a page with a large embedded photograph, a page of many text runs, a chart of bars,
lines and labels, and a poster that mixes all three. Without soffice the script says so and
exits with 0, writing nothing. The exports are for a developer's benchmark run only and are
not kept in the repository:

    tools/make_office_exports.py /tmp/office-emf
    bench_open_metafile /work/shared/testdata/metafiles /tmp/office-emf
"""

import base64
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def png(width, height, pixel):
    """A 24-bit PNG of pixel(x, y) -> (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


def photo(width, height, seed):
    """Something of a photograph's detail: soft colour fields, waves and grain that does not
    compress away."""
    rng = random.Random(seed)
    waves = [(rng.uniform(0.002, 0.02), rng.uniform(0.002, 0.02), rng.uniform(0, 6.3))
             for _ in range(3)]
    grain = [rng.randrange(-12, 13) for _ in range(4096)]

    def pixel(x, y):
        values = []
        for k, (fx, fy, phase) in enumerate(waves):
            v = 128 + 90 * math.sin(fx * x + fy * y + phase) * math.cos(fy * x - fx * y)
            v += grain[(x * 7 + y * 131 + k * 977) % 4096]
            values.append(max(0, min(255, int(v))))
        return values

    return png(width, height, pixel)


def image_element(x, y, width, height, data):
    encoded = base64.b64encode(data).decode("ascii")
    return (f'<image x="{x}" y="{y}" width="{width}" height="{height}" '
            f'xlink:href="data:image/png;base64,{encoded}"/>')


def svg(width_mm, height_mm, body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'width="{width_mm}mm" height="{height_mm}mm" '
            f'viewBox="0 0 {width_mm * 10} {height_mm * 10}">\n' + "\n".join(body) + "\n</svg>\n")


WORDS = ("colour mixing paint pigment swatch glaze wash tint shade tone hue value chroma "
         "ochre umber sienna cobalt cadmium viridian alizarin titanium ivory").split()


def text_lines(rng, count, x, y, step, size, width_chars):
    body = []
    for i in range(count):
        words = []
        while sum(len(w) + 1 for w in words) < width_chars:
            words.append(rng.choice(WORDS))
        style = ["", ' font-weight="bold"', ' font-style="italic"'][i % 3]
        family = ["Liberation Sans", "Liberation Serif", "DejaVu Sans"][i % 3]
        body.append(f'<text x="{x}" y="{y + i * step}" font-family="{family}" '
                    f'font-size="{size}"{style}>{" ".join(words)}</text>')
    return body


def photo_page(rng):
    return svg(210, 297, [
        '<rect x="0" y="0" width="2100" height="2970" fill="#fbfaf6"/>',
        image_element(100, 200, 1900, 1425, photo(1800, 1350, 1)),
        *text_lines(rng, 12, 100, 1750, 70, 40, 80),
    ])


def text_page(rng):
    body = ['<rect x="0" y="0" width="2100" height="2970" fill="white"/>']
    body.append('<text x="100" y="160" font-family="Liberation Sans" font-size="90" '
                'font-weight="bold">A page of many runs</text>')
    body += text_lines(rng, 70, 100, 280, 38, 28, 110)
    # Words of their own colour in between, each a run of its own.
    for i in range(300):
        colour = "#%02x%02x%02x" % (rng.randrange(200), rng.randrange(200), rng.randrange(200))
        body.append(f'<text x="{100 + (i % 10) * 190}" y="{2980 - 40 - (i // 10) * 20}" '
                    f'font-family="Liberation Sans" font-size="16" fill="{colour}">'
                    f'{rng.choice(WORDS)}</text>')
    return svg(210, 297, body)


def chart_page(rng):
    body = ['<rect x="0" y="0" width="2970" height="2100" fill="white"/>',
            '<text x="200" y="150" font-family="Liberation Sans" font-size="70">'
            'Pigment sales by month</text>']
    left, bottom, top = 250, 1800, 300
    for i in range(11):
        y = bottom - i * (bottom - top) / 10
        body.append(f'<line x1="{left}" y1="{y}" x2="2800" y2="{y}" stroke="#cccccc" '
                    'stroke-width="3"/>')
        body.append(f'<text x="{left - 30}" y="{y + 12}" text-anchor="end" '
                    f'font-family="Liberation Sans" font-size="32">{i * 10}</text>')
    colours = ["#4472c4", "#ed7d31", "#a5a5a5", "#ffc000"]
    for month in range(12):
        for series, colour in enumerate(colours):
            height = rng.uniform(0.1, 0.95) * (bottom - top)
            x = left + 40 + month * 210 + series * 42
            body.append(f'<rect x="{x:.1f}" y="{bottom - height:.1f}" width="38" '
                        f'height="{height:.1f}" fill="{colour}" stroke="#333333" '
                        'stroke-width="2"/>')
        body.append(f'<text x="{left + 120 + month * 210}" y="{bottom + 60}" text-anchor="middle" '
                    f'font-family="Liberation Sans" font-size="34">M{month + 1}</text>')
    points = " ".join(f"{left + 120 + m * 210},{bottom - rng.uniform(0.3, 0.9) * (bottom - top):.1f}"
                      for m in range(12))
    body.append(f'<polyline points="{points}" fill="none" stroke="#c00000" stroke-width="8"/>')
    body.append(f'<circle cx="2500" cy="1000" r="300" fill="#70ad47" fill-opacity="0.5"/>')
    return svg(297, 210, body)


def poster_page(rng):
    body = ['<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">'
            '<stop offset="0" stop-color="#1f3b70"/><stop offset="1" stop-color="#e8d8b0"/>'
            '</linearGradient></defs>',
            '<rect x="0" y="0" width="2970" height="2100" fill="url(#g)"/>',
            image_element(1600, 200, 1200, 900, photo(1200, 900, 2)),
            image_element(1600, 1150, 1200, 800, photo(900, 600, 3))]
    body += text_lines(rng, 40, 150, 250, 45, 32, 60)
    return svg(297, 210, body)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    soffice = shutil.which("soffice")
    if soffice is None:
        print("soffice not found: no office exports made")
        return 0
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    rng = random.Random(7)
    pages = {"office-photo": photo_page, "office-text": text_page,
             "office-chart": chart_page, "office-poster": poster_page}
    with tempfile.TemporaryDirectory() as work:
        sources = []
        for name, page in pages.items():
            path = os.path.join(work, name + ".svg")
            with open(path, "w", encoding="utf-8") as f:
                f.write(page(rng))
            sources.append(path)
        # A profile of its own, so that a running office or another user's profile is left be.
        profile = "file://" + os.path.join(work, "profile")
        subprocess.run([soffice, f"-env:UserInstallation={profile}", "--headless",
                        "--convert-to", "emf", "--outdir", out, *sources],
                       check=True, stdout=subprocess.DEVNULL, timeout=600)
    for name in pages:
        path = os.path.join(out, name + ".emf")
        size = os.path.getsize(path) if os.path.exists(path) else 0
        print(f"{path}: {size / 1e6:.1f} MB" if size else f"{path}: not written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
