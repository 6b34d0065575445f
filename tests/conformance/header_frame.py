#!/usr/bin/env python3
"""Reads the Xing/Info or VBRI header frame of an MP3 file from its bytes, on
its own, and prints its facts as JSON in the shape of `zarvent index --json`'s
"header_frame" (null when the first frame is audio), for the conformance
test to compare: header_frame.py FILE."""
import json
import struct
import sys

BIT_RATES = {  # kbit/s by bit-rate index, Layer III
    1: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
    2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
}
SAMPLE_RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


def first_frame(data):
    p = 0
    if data[:3] == b"ID3":
        size = 0
        for b in data[6:10]:
            size = size * 128 + b
        p = 10 + size + (10 if data[5] & 0x10 else 0)
    while data[p] != 0xFF or data[p + 1] & 0xE0 != 0xE0:
        p += 1
    return p


def frame_length(data, p):
    version = (data[p + 1] >> 3) & 3
    rate = SAMPLE_RATES[version][(data[p + 2] >> 2) & 3]
    index = data[p + 2] >> 4
    padding = (data[p + 2] >> 1) & 1
    if index == 0:  # free format: up to the next header of the same stream
        q = p + 1
        while data[q:q + 2] != data[p:p + 2] or (data[q + 2] & 0xFC) != (data[p + 2] & 0xFC):
            q += 1
        return q - p
    mpeg1 = version == 3
    kbits = BIT_RATES[1 if mpeg1 else 2][index]
    return (144000 if mpeg1 else 72000) * kbits // rate + padding


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def crc_holds(frame, at):
    # LAME: over the bytes before the CRC; FFmpeg: over 190 bytes, the CRC's
    # own as zeros and zeros past a shorter frame (the same for MPEG-1 stereo).
    stored, = struct.unpack(">H", frame[at:at + 2])
    zeroed = (frame[:at] + b"\0\0" + frame[at + 2:190]).ljust(190, b"\0")
    return stored in (crc16(frame[:at]), crc16(zeroed))


def gain(field, code):
    if field >> 13 != code:
        return None
    value = (field & 0x1FF) / 10
    return -value if field & 0x200 else value


def facts(data):
    p = first_frame(data)
    length = frame_length(data, p)
    frame = data[p:p + length]
    mpeg1 = (frame[1] >> 3) & 3 == 3
    mono = frame[3] >> 6 == 3
    side = (17 if mono else 32) if mpeg1 else (9 if mono else 17)
    at = 4 + side
    out = {"position": p, "bytes": length, "declared_frames": None, "declared_bytes": None, "toc": False,
           "lame": None}
    if frame[36:40] == b"VBRI":
        out["kind"] = "VBRI"
        out["declared_bytes"], out["declared_frames"], toc = struct.unpack(">IIH", frame[46:56])
        out["toc"] = toc > 0
        return out
    if frame[at:at + 4] not in (b"Xing", b"Info"):
        return None
    out["kind"] = frame[at:at + 4].decode()
    flags, = struct.unpack(">I", frame[at + 4:at + 8])
    at += 8
    if flags & 1:
        out["declared_frames"], = struct.unpack(">I", frame[at:at + 4])
        at += 4
    if flags & 2:
        out["declared_bytes"], = struct.unpack(">I", frame[at:at + 4])
        at += 4
    if flags & 4:
        out["toc"] = True
        at += 100
    if flags & 8:
        at += 4
    lame = frame[at:at + 36]
    if lame[:4] in (b"LAME", b"Lavc", b"Lavf"):
        track, album = struct.unpack(">HH", lame[15:19])
        out["lame"] = {
            "encoder": lame[:9].decode("ascii"),
            "delay": (lame[21] << 4) | (lame[22] >> 4),
            "padding": ((lame[22] & 15) << 8) | lame[23],
            "track_gain_db": gain(track, 1),
            "album_gain_db": gain(album, 2),
            "crc_ok": crc_holds(frame, at + 34),
        }
    return out


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        print(json.dumps(facts(f.read()), sort_keys=True))
