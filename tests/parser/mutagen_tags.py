#!/usr/bin/python3
# The tags of each file as mutagen reads them, in the tag reader's terms:
# one line "FILE<TAB>ITEM<TAB>VALUE" per item present. Values of several
# strings are joined by " / " and genres resolved, as the reader does; of
# the comments the first with an empty description wins, else the first.
#   mutagen_tags.py FILE...     the items of each file
#   mutagen_tags.py --genres    mutagen's ID3v1 genre list, one per line
import sys

from mutagen.id3 import ID3, ID3NoHeaderError, TCON

if sys.argv[1:] == ["--genres"]:
    print("\n".join(TCON.GENRES))
    sys.exit(0)

ITEMS = [("title", "TIT2"), ("artist", "TPE1"), ("album", "TALB"), ("year", "TDRC"),
         ("track", "TRCK"), ("genre", "TCON"), ("copyright", "TCOP")]


def joined(values):
    return " / ".join(str(v) for v in values if str(v))


for path in sys.argv[1:]:
    try:
        tags = ID3(path)
    except ID3NoHeaderError:
        continue
    for item, frame_id in ITEMS:
        frame = tags.get(frame_id)
        if frame is None and frame_id == "TDRC":
            frame = tags.get("TYER")
        if frame is None:
            continue
        value = joined(frame.genres if frame_id == "TCON" else frame.text)
        if value:
            print(f"{path}\t{item}\t{value}")
    comments = [c for c in tags.getall("COMM") if joined(c.text)]
    chosen = [c for c in comments if c.desc == ""] or comments
    if chosen:
        print(f"{path}\tcomment\t{joined(chosen[0].text)}")
