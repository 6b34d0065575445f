#!/usr/bin/env bash
# zarvent.exe's decoded play and its graph command under Wine: rendering
# Zarvent's output finds the runtime's MPEG Layer-3 Decoder, whose PCM is
# mpg123's byte for byte; the WAV file carries it with the stream's format;
# a seek decodes from the frame of the time; the graph listing names the
# filters, merits, pins and types the render built. TOLERANCE is the
# largest difference a sample may have from mpg123's: 0 for the x64 tool;
# the x86 decoder rounds a few samples one step the other way.
#   tool_decode_test.sh NATIVE_TOOL WINDOWS_TOOL WINE_RUN REFERENCE_DIR WORKDIR STEREO MONO JUNK TOLERANCE
set -uo pipefail
native=$1 windows=$2 wine_run=$3 reference=$4 work=$5 stereo=$6 mono=$7 junk=$8 tolerance=$9
mkdir -p "$work"
# shellcheck source=tests/windows/graph/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# The WAV's PCM record: tag, channels, rate, bits, as "1 2 44100 16".
wav_format() {
  od -An -tu2 -j20 -N4 "$1" | tr -s ' ' | sed 's/^ //' | tr '\n' ' '
  od -An -tu4 -j24 -N4 "$1" | tr -d ' \n'
  echo -n ' '
  od -An -tu2 -j34 -N2 "$1" | tr -d ' \n'
}
pcm_of() { tail -c +45 "$1"; }
# pcm_matches WAV REFERENCE: the same number of samples, each within the
# tolerance.
pcm_matches() {
  local a=$work/compared.pcm
  pcm_of "$1" >"$a"
  cmp -s "$a" "$2" && return 0
  [[ $tolerance -gt 0 && $(stat -c %s "$a") -eq $(stat -c %s "$2") ]] || return 1
  paste <(od -An -v -td2 -w2 "$a") <(od -An -v -td2 -w2 "$2") |
    awk -v t="$tolerance" '{ d = $1 - $2; if (d < 0) d = -d; if (d > t) bad = 1 } END { exit bad }'
}

decode() {  # FILE OUT [ARGS...]
  local file=$1 out=$2
  shift 2
  "$wine_run" "$windows" play "$file" --decode "$out" "$@" >"$out.txt" 2>/dev/null
}

# Whole files: exactly mpg123's PCM.
for pair in "$stereo:1 2 44100 16" "$mono:1 1 8000 16"; do
  file=${pair%%:*} format=${pair#*:}
  name=$(basename "$file" .mp3)
  check "$name: play --decode exits 0" decode "$file" "$work/$name.wav"
  check "$name: the WAV's format is the stream's" test "$(wav_format "$work/$name.wav")" = "$format"
  check "$name: the PCM is mpg123's" pcm_matches "$work/$name.wav" "$reference/$name.pcm"
  check "$name: the summary names the decoder" grep -q 'MPEG Layer-3 Decoder' "$work/$name.wav.txt"
done

# A seek into frame 100: mpg123's decode from that frame.
name=$(basename "$stereo" .mp3)
seek=$("$native" index "$stereo" --json --frames | jq -e '(.frames[99][2] + .frames[100][2]) / 2 | floor')
check "seek: play --decode --seek exits 0" decode "$stereo" "$work/seek.wav" --seek "${seek}u"
check "seek: the PCM is mpg123's from frame 100" pcm_matches "$work/seek.wav" "$reference/$name.from-100.pcm"
check "play --decode --json" bash -c "'$wine_run' '$windows' play '$stereo' --decode '$work/j.wav' --json 2>/dev/null |
  jq -e '.decoder.name == \"MPEG Layer-3 Decoder\" and .input_format_bytes == 30 and .pcm.channels == 2 and
         .pcm.bytes == $(stat -c %s "$reference/$name.pcm") and .ended'"

# The graph, as JSON and as text.
"$wine_run" "$windows" graph "$stereo" --json >"$work/graph.json" 2>/dev/null
check "graph --json exits 0" test $? -eq 0
check "graph --json: four filters" jq -e '.filters | length == 4' "$work/graph.json"
check "graph --json: source -> Zarvent -> MPEG Layer-3 Decoder (30-byte record) -> PCM Sink" jq -e '
  (.filters[] | select(.name == "File Source") | .pins[0].connected_to) == {"filter": "Zarvent", "pin": "In"} and
  (.filters[] | select(.clsid == "{D6B3D2E0-61C4-410B-A51F-FAFBFD4F124E}") | .pins[] | select(.direction == "out") |
    .connected_to.filter == "MPEG Layer-3 Decoder" and (.media_type.format | length) == 60 and
    .media_type.wave_format.block_size == 417 and .media_type.wave_format.codec_delay == 1393) and
  (.filters[] | select(.name == "MPEG Layer-3 Decoder") |
    .merit == 8454144 and (.pins[] | select(.direction == "out") | .connected_to.filter == "PCM Sink" and
    .media_type.subtype == "{00000001-0000-0010-8000-00AA00389B71}"))' "$work/graph.json"
"$wine_run" "$windows" graph "$stereo" >"$work/graph.txt" 2>/dev/null
check "graph: the text names Zarvent with its class" \
  grep -q 'filter "Zarvent" {D6B3D2E0-61C4-410B-A51F-FAFBFD4F124E}' "$work/graph.txt"
check "graph: the text shows the Layer-3 record" grep -q 'nBlockSize 417, nFramesPerBlock 1, nCodecDelay 1393' "$work/graph.txt"

# Refusals.
"$wine_run" "$windows" graph "$junk" >/dev/null 2>&1
check "graph of a file that is no MP3 exits 1" test $? -eq 1
"$wine_run" "$windows" play "$stereo" --decode "$work/x.wav" --out "$work/x.bin" >/dev/null 2>&1
check "--decode with --out exits 2" test $? -eq 2

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
