#!/usr/bin/env python3
"""A header frame's counts read from a file's bytes, and the frames after it
walked header to header, for the check cases: what the header frame declares
and what a scan of the file finds, without the tool.

  header_counts.py counts FILE            the counts, as JSON
  header_counts.py declare FRAMES IN OUT  IN with its header frame declaring FRAMES
  header_counts.py cut IN OUT             IN cut in the middle of its middle frame

Only what the cases need: MPEG-1 Layer III at 44.1/48/32 kHz, the header
frame first in the file, a Xing or Info tag (frames and bytes, as flagged).
"""
import json
import struct
import sys

RATES = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
SAMPLE_RATES = [44100, 48000, 32000]


def frame_length(data, at):
    """The length of the MPEG-1 Layer III frame whose header is at `at`, or 0."""
    if at + 4 > len(data) or data[at] != 0xFF or data[at + 1] & 0xFE != 0xFA:
        return 0
    rate, sample_rate = data[at + 2] >> 4, (data[at + 2] >> 2) & 3
    if rate in (0, 15) or sample_rate == 3:
        return 0
    return 144000 * RATES[rate] // SAMPLE_RATES[sample_rate] + ((data[at + 2] >> 1) & 1)


def frames(data, at=0):
    """(position, length) of each frame from `at` on, one after another, the
    last being the one whose header is there though its body may not be."""
    found = []
    while (length := frame_length(data, at)) > 0:
        found.append((at, length))
        at += length
    return found


def tag_offset(data):
    """Where the Xing/Info word lies in the first frame: after the side
    information, 17 bytes of it in mono, 32 otherwise."""
    return 4 + (17 if data[3] >> 6 == 3 else 32)


def counts(data):
    walked = frames(data)
    at = tag_offset(data)
    kind = data[at:at + 4].decode("latin-1")
    assert kind in ("Xing", "Info"), kind
    flags, = struct.unpack(">I", data[at + 4:at + 8])
    at += 8
    declared = {}
    for key, flag in (("frames", 1), ("bytes", 2)):
        if flags & flag:
            declared[key], = struct.unpack(">I", data[at:at + 4])
            at += 4
    last = walked[-1]
    return {
        "header": kind, "position": 0, "bytes": walked[0][1],
        "declared_frames": declared.get("frames"), "indexed_frames": len(walked) - 1,
        "declared_bytes": declared.get("bytes"), "scanned_bytes": last[0] + last[1],
    }


def main(argv):
    command, args = argv[1], argv[2:]
    if command == "counts":
        print(json.dumps(counts(open(args[0], "rb").read())))
    elif command == "declare":
        data = bytearray(open(args[1], "rb").read())
        at = tag_offset(data)
        assert struct.unpack(">I", data[at + 4:at + 8])[0] & 1, "no frame count"
        data[at + 8:at + 12] = struct.pack(">I", int(args[0]))
        open(args[2], "wb").write(data)
    elif command == "cut":
        data = open(args[0], "rb").read()
        walked = frames(data)
        position, length = walked[len(walked) // 2]
        open(args[1], "wb").write(data[:position + length // 2])
    else:
        sys.exit(f"header_counts.py: no command {command}")


if __name__ == "__main__":
    main(sys.argv)
