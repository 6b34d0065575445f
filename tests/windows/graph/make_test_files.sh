#!/usr/bin/env bash
# Makes the MP3 files that the Wine graph tests play, with ffmpeg's LAME
# encoder: a few seconds each, in the layouts a parser meets (MPEG-1, -2,
# -2.5; CBR and VBR; ID3v2 in front, ID3v1 behind).
#   make_test_files.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"

encode() {
  local name=$1 rate=$2 channels=$3 seconds=$4
  shift 4
  ffmpeg -nostdin -loglevel error -y -f lavfi \
    -i "sine=frequency=523:sample_rate=$rate:duration=$seconds" -ac "$channels" \
    -c:a libmp3lame "$@" "$out/$name.tmp.mp3"
  mv "$out/$name.tmp.mp3" "$out/$name.mp3"
}

encode stereo-44k-cbr 44100 2 6 -b:a 128k -metadata title=Tone -metadata artist='Zarvent Künstler' \
  -metadata copyright='2026 Zarvent' -id3v2_version 3
encode mono-22k-id3v1 22050 1 5 -b:a 32k -metadata title=Tone -write_id3v1 1
encode mono-8k 8000 1 4 -b:a 16k -id3v2_version 0 -write_xing 0
encode stereo-48k-vbr 48000 2 5 -q:a 4 -id3v2_version 0

# Free format (bit-rate index 0), which lame writes and ffmpeg's encoder
# does not: 400 kbit/s at 44.1 kHz, 1306-byte frames.
ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=523:sample_rate=44100:duration=6" -ac 2 \
  "$out/free-format.wav"
lame --quiet --freeformat -b 400 "$out/free-format.wav" "$out/free-format.tmp.mp3"
rm -f "$out/free-format.wav"
mv "$out/free-format.tmp.mp3" "$out/free-format.mp3"
