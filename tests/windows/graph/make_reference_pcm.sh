#!/usr/bin/env bash
# The PCM that the decode tests compare the runtime's decoders with:
# mpg123's own decode of each file, without gapless trimming, as raw 16-bit
# samples; and of the seek file from one frame on, as a decoder that starts
# at that frame after a seek decodes it (the bytes from the frame's position
# to the end, with nothing before them). The frame's position comes from the
# native zarvent tool's index.
#   make_reference_pcm.sh NATIVE_TOOL OUTDIR SEEKFILE FRAME FILE...
set -euo pipefail
tool=$1 out=$2 seekfile=$3 frame=$4
shift 4
if [[ ! -x $tool ]]; then
  echo "no native tool at $tool: build the native target first (scripts/test does)"
  exit 1
fi
mkdir -p "$out"

decode() {
  mpg123 --no-gapless -q -s "$1" >"$2.tmp"
  mv "$2.tmp" "$2"
}

for file in "$@"; do
  decode "$file" "$out/$(basename "$file" .mp3).pcm"
done

name=$(basename "$seekfile" .mp3)
position=$("$tool" index "$seekfile" --json --frames | jq -e ".frames[$frame][0]")
tail -c +$((position + 1)) "$seekfile" >"$out/$name.from-$frame.mp3"
decode "$out/$name.from-$frame.mp3" "$out/$name.from-$frame.pcm"
