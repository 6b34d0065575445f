#!/usr/bin/env python3
"""Writes Zarvent's icon, the one its Apps & Features entry shows.

    make_icon.py OUT.ico

Drawn here rather than kept as a picture: a dark blue rounded square with a
white "Z" whose middle stroke is a wave, at 16, 32 and 48 pixels, each a
32-bit BMP image with its alpha, which every Windows since XP reads.
"""
import math
import struct
import sys

SIZES = (16, 32, 48)
BACKGROUND = (0x1F, 0x4E, 0x8C)
FOREGROUND = (0xFF, 0xFF, 0xFF)


def coverage(size, x, y):
    """The square's and the letter's coverage of pixel (x, y), each 0..1, by
    sampling the pixel at 4 x 4 points."""
    square = letter = 0.0
    radius = size * 0.2
    stroke = size * 0.11
    margin = size * 0.22
    for sy in range(4):
        for sx in range(4):
            px = x + (sx + 0.5) / 4
            py = y + (sy + 0.5) / 4
            # The rounded square fills the pixel grid.
            cx = min(max(px, radius), size - radius)
            cy = min(max(py, radius), size - radius)
            if math.hypot(px - cx, py - cy) <= radius:
                square += 1 / 16
            # The Z: a top bar, a bottom bar, and a wavy diagonal between.
            top, bottom = margin, size - margin
            left, right = margin, size - margin
            inside = left <= px <= right
            on_bar = inside and (abs(py - top) <= stroke / 2 or abs(py - bottom) <= stroke / 2)
            t = (py - top) / (bottom - top)
            diagonal_x = right - t * (right - left) + math.sin(t * 2 * math.pi) * size * 0.06
            on_diagonal = top <= py <= bottom and abs(px - diagonal_x) <= stroke * 0.75
            if on_bar or on_diagonal:
                letter += 1 / 16
    return square, min(letter, square)


def image(size):
    """The BITMAPINFOHEADER, the BGRA rows bottom up, and the AND mask."""
    rows = []
    for y in reversed(range(size)):
        row = bytearray()
        for x in range(size):
            square, letter = coverage(size, x, y)
            colour = [BACKGROUND[i] + (FOREGROUND[i] - BACKGROUND[i]) * (letter / square if square else 0)
                      for i in range(3)]
            row += bytes((round(colour[2]), round(colour[1]), round(colour[0]), round(255 * square)))
        rows.append(bytes(row))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_row = ((size + 31) // 32) * 4
    return header + b"".join(rows) + bytes(mask_row * size)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUT.ico")
    images = [image(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
