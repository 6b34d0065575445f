#!/usr/bin/env bash
# The command-line conventions of a zarvent tool, one case a line: help and
# version, options ended by --, several files, the exit status of each class
# of failure, JSON in every case, the stream facts and the end of the index,
# arguments checked before the run, and paths outside ASCII. The same table
# runs the native tool and zarvent.exe under Wine.
#   cli_cases.sh native|windows TOOL WORKDIR [RUNNER]
set -uo pipefail
target=$1 tool=$2 work=$3 runner=${4:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
mkdir -p "$work"

# The files: the bundled example (lame's Info frame, then 155 frames of
# audio, 65,200 bytes), the same with
# 3,000 bytes of zeros 20,000 bytes in (the resync cannot bridge them; the
# index goes on after them), its first 20,000 bytes and the zeros alone, cut
# inside its last frame, text, and a copy under a name outside ASCII.
example=$work/example.mp3
damaged=$work/damaged.mp3
junktail=$work/junktail.mp3
cut=$work/cut.mp3
text=$work/text.mp3
unicode="$work/with space ü 日本.mp3"
missing=$work/missing.mp3
cp "$root/tests/data/example.mp3" "$example"
{ head -c 20000 "$example"; head -c 3000 /dev/zero; tail -c +20001 "$example"; } >"$damaged"
{ head -c 20000 "$example"; head -c 3000 /dev/zero; } >"$junktail"
head -c 65000 "$example" >"$cut"
for _ in $(seq 100); do echo "plain text, no frame header in it"; done >"$text"
cp "$example" "$unicode"
rm -f "$missing"
# Free format (bit-rate index 0, 400 kbit/s: 1306-byte frames) from lame,
# its first 1,000 bytes, where no second header confirms the size, and the
# same 3,000 zeros 20,000 bytes in, which the index goes on after as well.
free=$work/free-format.mp3
free_cut=$work/free-format-cut.mp3
free_damaged=$work/free-format-damaged.mp3
lame --quiet --decode "$example" "$work/example.wav"
lame --quiet --freeformat -b 400 "$work/example.wav" "$free"
head -c 1000 "$free" >"$free_cut"
# Twenty seconds of the example's tone (its PCM five times over) from lame,
# whose frames reach past the scan's first window: a host connecting it sees
# the Info frame's count until the index is complete. And the example with
# its frames five times more after them, which that count no longer holds:
# the bit rate gives the estimate.
long=$work/long.mp3
grown=$work/grown.mp3
python3 - "$work/example.wav" "$work/long.wav" <<'PY'
import sys, wave
with wave.open(sys.argv[1]) as w:
    params, frames = w.getparams(), w.readframes(w.getnframes())
with wave.open(sys.argv[2], "wb") as out:
    out.setparams(params)
    out.writeframes(frames * 5)
PY
lame --quiet -b 128 "$work/long.wav" "$long"
{ cat "$example"; for _ in 1 2 3 4 5; do tail -c +418 "$example"; done; } >"$grown"
{ head -c 20000 "$free"; head -c 3000 /dev/zero; tail -c +20001 "$free"; } >"$free_damaged"
# The example behind an ID3v2 tag, without an extension and with one the
# runtime's File Source does not know: it labels them with another subtype
# than MEDIASUBTYPE_MPEG1Audio.
no_extension=$work/tagged
unknown_extension=$work/tagged.xyz
{ printf 'ID3\x04\x00\x00\x00\x00\x01\x00'; head -c 128 /dev/zero; cat "$example"; } >"$no_extension"
cp "$no_extension" "$unknown_extension"
cp "$text" "$work/plain-text"
# Other formats named .mp3, by their first bytes: a WAV (silence after its
# header), Ogg, FLAC, MP4, and an AAC ADTS stream.
wav=$work/wave.mp3 ogg=$work/ogg.mp3 flac=$work/flac.mp3 mp4=$work/mp4.mp3 adts=$work/adts.mp3
{ printf 'RIFF\x24\x40\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x44\xac\x00\x00'
  printf '\x10\xb1\x02\x00\x04\x00\x10\x00data\x00\x40\x00\x00'; head -c 16384 /dev/zero; } >"$wav"
{ printf 'OggS\x00\x02'; head -c 2000 /dev/zero; } >"$ogg"
{ printf 'fLaC\x00\x00\x00\x22'; head -c 2000 /dev/zero; } >"$flac"
{ printf '\x00\x00\x00\x20ftypisom'; head -c 2000 /dev/zero; } >"$mp4"
{ printf '\xff\xf1\x50\x80\x02\x1f\xfc'; head -c 2000 /dev/zero; } >"$adts"

# A collection for check: a clean file, the damaged one, one cut in its
# last frame and lame's VBR encoding cut in its middle frame (in a folder of
# their own), the example with a 22,050 Hz stream joined on, the example
# with its Info frame edited to declare 45 frames more than there are, two
# copies with an ID3v2 tag between them, a WAV named .mp3, and notes that
# are no audio at all. header_counts.py reads what a header frame declares
# and walks the frames after it, for the counts check sets against them.
collection=$work/collection
rm -rf "$collection"
mkdir -p "$collection/sub"
cp "$example" "$collection/clean.mp3"
cp "$damaged" "$collection/damaged.mp3"
cp "$cut" "$collection/sub/cut.mp3"
counts_py=$root/tests/tools/header_counts.py
count_of() { python3 "$counts_py" counts "$1" | python3 -c 'import json, sys; print(json.load(sys.stdin)[sys.argv[1]])' "$2"; }
lame --quiet -V 2 "$work/example.wav" "$work/vbr.mp3"
python3 "$counts_py" cut "$work/vbr.mp3" "$collection/sub/short.mp3"
python3 "$counts_py" declare $(($(count_of "$example" declared_frames) + 45)) "$example" "$collection/miscounted.mp3"
lame --quiet -m m --resample 22.05 -b 32 "$work/example.wav" "$work/low-rate.mp3"
cat "$example" "$work/low-rate.mp3" >"$collection/joined.mp3"
{ cat "$example"; printf 'ID3\x04\x00\x00\x00\x00\x01\x00'; head -c 128 /dev/zero; cat "$example"; } \
  >"$collection/tagged.mp3"
cp "$wav" "$collection/wave.mp3"
echo "track list" >"$collection/notes.txt"

# The example's times: every frame lasts 1152 samples at 44.1 kHz; the Info
# frame is none of them. Its LAME tag says 576 samples of delay and 1584 of
# padding: the 4 s the tone was made with.
frames=155
frame_time() { echo $(($1 * 1152 * 10000000 / 44100)); }
duration=$(frame_time $frames)
seconds=$(printf '%d.%07d' $((duration / 10000000)) $((duration % 10000000)) | sed -E 's/\.?0+$//')
original=$((frames * 1152 - 576 - 1584))
[[ $original -eq $((4 * 44100)) ]] || echo "FAILED: the example is not lame's 4 s tone"
info_frame='"header_frame": \{"kind": "Info", "position": 0, "bytes": 417, "declared_frames": 155, "declared_bytes": 65200, "frames_agree": true, "bytes_agree": true, "toc": true, "lame": \{"encoder": "LAME3.100", "delay": 576, "padding": 1584, "track_gain_db": -?[0-9.]+, "album_gain_db": null, "crc_ok": true\}, '"\"original_length\": \\{\"samples\": $original, \"duration\": 40000000, \"duration_seconds\": 4\\}\\}"

passed=0
failed=0
# case NAME TARGETS STATUS STDOUT-PATTERN [ARGS...]: runs the tool with ARGS
# on the targets named (native, windows or both) and checks the exit status
# and that stdout matches the extended regular expression (empty: anything).
case_() {
  local name=$1 targets=$2 status=$3 pattern=$4
  shift 4
  [[ $targets == both || $targets == "$target" ]] || return 0
  local out got
  out=$($runner "$tool" "$@" 2>"$work/stderr")
  got=$?
  if [[ $got -ne $status ]]; then
    failed=$((failed + 1))
    echo "FAILED: $name: exit status $got, not $status"
    head -c 600 "$work/stderr"
  elif [[ -n $pattern ]] && ! grep -Eq -- "$pattern" <<<"$out"; then
    failed=$((failed + 1))
    echo "FAILED: $name: stdout does not match: $pattern"
    echo "$out" | head -c 600
    echo
    head -c 600 "$work/stderr"
  else
    passed=$((passed + 1))
  fi
}
# stderr_has NAME PATTERN: the stderr of the case before matches PATTERN.
stderr_has() {
  if grep -Eq -- "$2" "$work/stderr"; then passed=$((passed + 1)); else
    failed=$((failed + 1))
    echo "FAILED: $1: stderr does not match: $2"
    head -c 600 "$work/stderr"
  fi
}
# lines NAME COUNT ARGS...: stdout has COUNT lines (one JSON object a file).
lines() {
  local name=$1 count=$2
  shift 2
  local n
  n=$($runner "$tool" "$@" 2>/dev/null | wc -l)
  if [[ $n -eq $count ]]; then passed=$((passed + 1)); else
    failed=$((failed + 1))
    echo "FAILED: $name: $n lines, not $count"
  fi
}

version='^zarvent [0-9]+\.[0-9]+\.[0-9]+$'
end_ok='"end": \{"reason": "end of source", "position": 65200, "unindexed_bytes": 0\}'

case_ "version"                  both 0 "$version" --version
case_ "tool help"                both 0 '^usage: zarvent ' -h
case_ "tool help, long"          both 0 'exit status' --help
case_ "help COMMAND"             both 0 '^usage: zarvent index ' help index
case_ "command help"             both 0 '^usage: zarvent probe ' probe --help
case_ "command help, short"      both 0 '--timeout S' play -h
case_ "no command"               both 2 ''
case_ "unknown command"          both 2 '' frobnicate "$example"
case_ "unknown option"           both 2 '' probe --bogus "$example"
case_ "unknown option, JSON"     both 2 '^\{"error": "unknown option' play --json --bogus "$example"
case_ "no file, JSON"            both 2 '^\{"error": "no FILE given"\}$' index --json
case_ "-- ends the options"      both 0 'accepted$' probe -- "$example"
case_ "several files"            both 0 'example.mp3: accepted' probe "$example" "$unicode"
lines "several files, JSON"      2 probe --json "$example" "$unicode"
lines "several plays, JSON"      2 play --json "$example" "$example"
case_ "missing file, JSON"       both 2 '^\{"file": ".*missing.mp3", "error": "cannot open: No such file or directory"\}$' probe --json "$missing"
case_ "directory, JSON"          both 2 '"error": "cannot open: is a directory"' index --json "$work"
case_ "refused, JSON"            both 1 '"accepted": false, "reason": "the source ends before a frame header' probe --json "$text"
case_ "worst status wins"        both 2 '' probe "$example" "$text" "$missing"
case_ "refused beats accepted"   both 1 '' index "$example" "$text"
case_ "probe facts"              both 0 "\"data_start\": 417, \"data_end\": 65200, \"duration\": $duration, \"version\": \"MPEG-1\", \"layer\": 3, \"duration_seconds\": $seconds, .*\"frame_count\": $frames, \"bit_rate\": \\{\"min\": 128, \"max\": 128, \"mean\": 128.0\\}.*\"first_frame\": \\{\"position\": 417, \"bit_rate\": 128, \"free_format\": null\\}, $info_frame, \"gaps\": \\[\\], \"tags\": \\{\\}\\}\$" probe --json "$example"
case_ "probe duration"           both 0 'duration: +0:00:0[0-9]\.[0-9]{3} \([0-9]+ x 100 ns, indexed\)' probe "$example"
case_ "probe at connect"         both 0 'at connect: +0:00:0[0-9]\.[0-9]{3} \([0-9]+ x 100 ns, indexed\)' probe "$example"
case_ "index at connect, Info"   both 0 'at connect: +0:00:[0-9]{2}\.[0-9]{3} \([0-9]+ x 100 ns, estimated from the Xing header\)' index "$long"
case_ "at connect, Info's count" both 0 '"duration": ([0-9]+), .*"duration_source": "indexed", "at_connect": \{"duration": \1, "duration_seconds": [0-9.]+, "source": "estimated from the Xing header"\}' probe --json "$long"
case_ "at connect, a grown file" both 0 '"at_connect": \{"duration": [0-9]+, "duration_seconds": [0-9.]+, "source": "estimated from the bit rate"\}' index --json "$grown"
case_ "probe free format, JSON"  both 0 '"first_frame": \{"position": 1306, "bit_rate": 400.0, "free_format": \{"frame_size": 1306, "bit_rate": 400.0\}\}' probe --json "$free"
case_ "index lists the gaps"     both 0 'gaps: +1 \(3000 bytes skipped\)'$'\n'' +at byte 2[0-9]{4}: 3000 bytes' index "$damaged"
case_ "probe, the header frame"  both 0 'encoder: +LAME3.100, delay 576, padding 1584 samples, tag CRC ok' probe "$example"
case_ "index, the original"      both 0 "original: +$original samples, 0:00:04.000 \\(40000000 x 100 ns\\) without the encoder's delay and padding" index "$example"
case_ "index facts"              both 0 "\"duration\": $duration, \"version\": \"MPEG-1\", \"layer\": 3, \"duration_seconds\": $seconds, \"time_base\": \"1/10000000\", \"duration_source\": \"indexed\", \"at_connect\": \\{\"duration\": $duration, \"duration_seconds\": $seconds, \"source\": \"indexed\"\\}, \"frame_count\": $frames, \"bit_rate\": \\{\"min\": 128, \"max\": 128, \"mean\": 128.0\\}" index --json "$example"
case_ "index end of source"      both 0 "$end_ok" index --json "$example"
case_ "index JSON, no table"     both 0 "$end_ok\\}, $info_frame, \"gaps\": \\[\\]\\}\$" index --json "$example"
case_ "index JSON with --frames" both 0 "\"gaps\": \\[\\], \"frames\": \\[\\[417, 417, $(frame_time 1)\\], \\[834, 418, $(frame_time 2)\\], " index --json --frames "$example"
# The Info frame counts the bytes of the undamaged file: the index says so.
case_ "index past damage"        both 0 '"end": \{"reason": "end of source", "position": 68200, "unindexed_bytes": 0\}\}, "header_frame": \{.*"frames_agree": true, "bytes_agree": false, .*\}, "gaps": \[\{"position": 2[0-9]{4}, "bytes": 3000\}\]' index --json "$damaged"
case_ "index warns of the count" both 0 'warning: +the header frame declares 65200 bytes' index "$damaged"
case_ "index shows the gap"      both 0 'gaps: +1 \(3000 bytes skipped\)' index "$damaged"
case_ "index resync gave up"     both 0 '"end": \{"reason": "resync gave up", "position": 2[0-9]{4}, "unindexed_bytes": [1-9][0-9]+\}' index --json "$junktail"
case_ "index warns of damage"    both 0 'warning: +[1-9][0-9]* bytes of frame data after byte 2[0-9]{4} are not indexed \(resync gave up\)' index "$junktail"
case_ "free format, probe"       both 0 'free format: 1306-byte frames, 400.0 kbit/s' probe "$free"
case_ "free format, index"       both 0 '"frame_count": [1-9][0-9]+, "bit_rate": \{"min": 400, "max": 400, "mean": 400.0\}, "end": \{"reason": "end of source", "position": [0-9]+, "unindexed_bytes": 0\}' index --json "$free"
case_ "free format, play"        both 0 '"end_of_stream": true\}$' play --json "$free"
case_ "free format past damage"  both 0 '"bit_rate": \{"min": 400, "max": 400, "mean": 400.0\}, "end": \{"reason": "end of source", "position": [0-9]+, "unindexed_bytes": 0\}\}, "header_frame": \{"kind": "Info", .*\}, "gaps": \[\{"position": 2[0-9]{4}, "bytes": 3000\}\]\}$' index --json "$free_damaged"
case_ "free format, play past damage" both 0 '"discontinuity": true.*"discontinuity": true.*"end_of_stream": true\}$' play --json "$free_damaged"
case_ "free format, unconfirmed" both 1 '"reason": "the source ends before a frame header' probe --json "$free_cut"
relabelled='labels it MEDIATYPE_Stream/.*; the filter takes MEDIATYPE_Stream/MEDIASUBTYPE_MPEG1Audio\. Its bytes hold MPEG audio: opened with IFileSourceFilter::Load naming that type'
case_ "no extension, probe"      both 0 'tagged: accepted$' probe "$no_extension"
[[ $target == windows ]] && stderr_has "no extension, probe says why" "$relabelled"
case_ "no extension, play"       both 0 '"end_of_stream": true\}$' play --json "$no_extension"
[[ $target == windows ]] && stderr_has "no extension, play says why" "$relabelled"
case_ "unknown extension, index" both 0 "\"frame_count\": $frames" index --json "$unknown_extension"
case_ "unknown extension, graph" windows 0 'MEDIASUBTYPE_MPEG1Audio' graph "$unknown_extension"
[[ $target == windows ]] && stderr_has "unknown extension, graph says why" "$relabelled"
case_ "not relabelled if not MP3" windows 1 '' probe "$work/plain-text"
[[ $target == windows ]] && stderr_has "text, the label" 'labels it .*; the filter takes MEDIATYPE_Stream/MEDIASUBTYPE_MPEG1Audio.?$'
case_ "a WAV named .mp3"         both 1 '"reason": "a RIFF WAVE file, not MPEG audio"' probe --json "$wav"
case_ "an Ogg file"              both 1 '"reason": "an Ogg file, not MPEG audio"' index --json "$ogg"
case_ "a FLAC file"              both 1 '"reason": "a FLAC file, not MPEG audio"' play --json "$flac"
case_ "an MP4 file"              both 1 '"reason": "an MPEG-4 \(ftyp\) file, not MPEG audio"' probe --json "$mp4"
case_ "an ADTS stream"           both 1 'refused: an AAC ADTS stream, not MPEG audio' probe "$adts"
case_ "index last frame cut"     both 0 '"end": \{"reason": "last frame cut", "position": 6[0-9]{4}, "unindexed_bytes": [1-9][0-9]*\}' index --json "$cut"
case_ "index summary end"        both 0 'index ends: +end of source at byte 65200' index "$example"
case_ "play facts"               both 0 "\"duration_seconds\": $seconds, \"time_base\": \"1/10000000\"\\}, \"format\"" play --json "$example"
case_ "play with a timeout"      both 0 '"end_of_stream": true\}$' play --json --timeout 60 "$example"
case_ "play --progress"          both 0 '"end_of_stream": true\}$' play --json --progress "$example"
case_ "timeout of 0"             both 2 '"error": "--timeout takes whole seconds' play --json --timeout 0 "$example"
case_ "--out not writable"       both 2 '"error": "cannot write' play --json --out "$work/no-such-dir/out.bin" "$example"
case_ "--out with two files"     both 2 '"error": "--out takes the bytes of one FILE' play --json --out "$work/out.bin" "$example" "$example"
case_ "play missing, JSON"       both 2 '"error": "cannot open: No such file or directory"' play --json "$missing"
case_ "play refused, JSON"       both 1 '"accepted": false' play --json "$text"
case_ "capacity below a frame"   native 2 '"error": "--capacity 10 is below the largest frame \(418 bytes\)"' play --json --capacity 10 "$example"
case_ "capacity of a frame"      native 0 '"end_of_stream": true' play --json --capacity 418 "$example"
case_ "capacity is native only"  windows 2 '"error": "--capacity is native only' play --json --capacity 1000 "$example"
case_ "--decode is windows only" native 2 '"error": "--decode is windows only' play --json --decode "$work/out.wav" "$example"
case_ "--decode with --out"      windows 2 '"error": "--out and --decode exclude each other"' play --json --decode "$work/out.wav" --out "$work/out.bin" "$example"
case_ "--decode with two files"  windows 2 '"error": "--decode takes the PCM of one FILE' play --json --decode "$work/out.wav" "$example" "$example"
case_ "--decode not writable"    windows 2 '"error": "cannot write' play --json --decode "$work/no-such-dir/out.wav" "$example"
case_ "play --decode refused"    windows 1 '"accepted": false' play --json --decode "$work/out.wav" "$text"
case_ "graph help"               windows 0 '^usage: zarvent graph ' graph --help
case_ "graph missing, JSON"      windows 2 '"error": "cannot open: No such file or directory"' graph --json "$missing"
[[ $target == windows ]] && lines "several graphs, JSON" 2 graph --json "$example" "$unicode"
case_ "graph is windows only"    native 2 '' graph "$example"
case_ "non-ASCII path, probe"    both 0 'with space ü 日本.mp3: accepted$' probe "$unicode"
case_ "non-ASCII path, JSON"     both 0 '"file": ".*with space ü 日本.mp3", "accepted": true' index --json "$unicode"
case_ "non-ASCII path, play"     both 0 '"end_of_stream": true\}$' play --json --out "$work/out ü.bin" "$unicode"
# The frames after the Info frame, which is not delivered.
if cmp -s "$work/out ü.bin" <(tail -c +418 "$example"); then passed=$((passed + 1)); else
  failed=$((failed + 1))
  echo "FAILED: --out under a non-ASCII name does not hold the delivered bytes"
fi

# --seek names its unit, and lies within the stream.
case_ "seek in seconds"          both 0 '"end_of_stream": true\}$' play --json --seek 2.5s "$example"
case_ "seek as m:ss.f"           both 0 '"media_time": \[2[0-9]{7}, ' play --json --seek 0:02.5 "$example"
case_ "seek as h:mm:ss"          both 0 '"end_of_stream": true\}$' play --json --seek 0:00:03 "$example"
case_ "seek in 100-ns units"     both 0 '"media_time": \[2[0-9]{7}, ' play --json --seek 25000000u "$example"
case_ "seek, a bare number"      both 2 '"error": "--seek takes seconds .*not .25000000.: say which unit' play --json --seek 25000000 "$example"
case_ "seek before the start"    both 2 '"error": "--seek takes a time from the start of the stream on' play --json --seek -1s "$example"
case_ "seek, 60 seconds"         both 2 '"error": "--seek takes seconds' play --json --seek 1:60 "$example"
duration=$($runner "$tool" index --json "$example" 2>/dev/null | grep -oE '"duration": [0-9]+' | head -1 | cut -d' ' -f2)
case_ "seek past the end"        both 2 "\"error\": \"--seek 99s is past the end: the stream lasts [0-9.]+s \\($duration"'u\)"' play --json --seek 99s "$example"

# check: a verdict a file in the order given, the summary last, and its own
# exit status for damage. zarvent.exe joins a folder's path and its files' names
# with a backslash.
check_text=$($runner "$tool" check -r "$collection" 2>/dev/null)
check_status=$?
expect() {
  if grep -Eq -- "$2" <<<"$check_text"; then passed=$((passed + 1)); else
    failed=$((failed + 1))
    echo "FAILED: check: $1: no line matches: $2"
    echo "$check_text" | head -c 1200
  fi
}
if [[ $check_status -eq 6 ]]; then passed=$((passed + 1)); else
  failed=$((failed + 1))
  echo "FAILED: check: exit status $check_status for damaged files, not 6"
fi
# A header frame's counts come first, where it lies; the example's Info
# frame counts the example: the damage and the join are not in them.
header_at_0="header frame disagrees with the scan at byte 0: $(count_of "$example" bytes) bytes"
declared_frames=$(count_of "$example" declared_frames) declared_bytes=$(count_of "$example" declared_bytes)
expect "clean"   '[/\\]clean\.mp3: clean \(0:00:0[0-9]\.[0-9]{3}\)$'
expect "damaged" "[/\\]damaged\.mp3: damaged \([^)]*\): $header_at_0 \(Info: $declared_bytes bytes declared, $(stat -c %s "$damaged") scanned\); gap at byte 2[0-9]{4}: 3000 bytes of junk\$"
expect "joined"  '[/\\]joined\.mp3: damaged .*: another stream joined on at byte 65200: [0-9]+ bytes \(MPEG-2 Layer III audio, 22050 Hz\)$'
# The second copy's Info frame lies in the gap too: it is no frame of the stream.
expect "tagged"  "[/\\]tagged\.mp3: damaged \([^)]*\): $header_at_0 \(Info: $declared_frames frames declared, $((2 * $(count_of "$example" indexed_frames))) indexed; $declared_bytes bytes declared, $(stat -c %s "$collection/tagged.mp3") scanned\); gap at byte 65200: 555 bytes of an ID3v2 tag and an Info header frame\$"
# The edited count is the file's only problem.
expect "miscounted" "[/\\]miscounted\.mp3: damaged \([^)]*\): $header_at_0 \(Info: $(count_of "$collection/miscounted.mp3" declared_frames) frames declared, $(count_of "$collection/miscounted.mp3" indexed_frames) indexed\)\$"
expect "refused" '[/\\]wave\.mp3: refused: a RIFF WAVE file, not MPEG audio$'
# A cut in the last frame leaves the counts whole: the index holds the frame.
expect "cut"     '[/\\]sub[/\\]cut\.mp3: damaged \([^)]*\): last frame cut at byte 6[0-9]{4}: [0-9]+ bytes$'
short=$collection/sub/short.mp3
expect "short"   "[/\\]sub[/\\]short\.mp3: damaged \([^)]*\): header frame disagrees with the scan at byte 0: $(count_of "$short" bytes) bytes \(Xing: $(count_of "$short" declared_frames) frames declared, $(count_of "$short" indexed_frames) indexed; $(count_of "$short" declared_bytes) bytes declared, $(count_of "$short" scanned_bytes) scanned\); last frame cut at byte [0-9]+: [0-9]+ bytes\$"
expect "summary" '^8 files: 1 clean, 6 damaged, 1 refused, 1 skipped \(not audio\); duration [0-9:.]+$'
order=$(sed -nE 's/^.*[/\\]([^/\\]+): (clean|damaged|refused).*/\1/p' <<<"$check_text" | tr '\n' ' ')
if [[ $order == "clean.mp3 damaged.mp3 joined.mp3 miscounted.mp3 tagged.mp3 wave.mp3 cut.mp3 short.mp3 " ]]; then passed=$((passed + 1)); else
  failed=$((failed + 1))
  echo "FAILED: check: the files in the order '$order', not the folder's names in order, then its folder's"
fi
grep -q 'notes' <<<"$check_text" && { failed=$((failed + 1)); echo "FAILED: check lists notes.txt"; } ||
  passed=$((passed + 1))
# Tags after the last frame are where tags belong: an APEv2 tag (its items,
# then its footer) before the ID3v1 block.
{ cat "$example"; head -c 16 /dev/zero | tr '\0' 'i'; printf 'APETAGEX\xd0\x07\x00\x00\x30\x00\x00\x00'
  printf '\x01\x00\x00\x00\x00\x00\x00\x80'; head -c 8 /dev/zero; printf 'TAG'; head -c 125 /dev/zero; } \
  >"$work/ape-tagged.mp3"
case_ "check, a trailing APEv2 tag" both 0 'ape-tagged\.mp3: clean \(' check "$work/ape-tagged.mp3"
case_ "check, no recursion"      both 6 '^6 files: 1 clean, 4 damaged, 1 refused, 1 skipped' check "$collection"
case_ "check, all clean"         both 0 '^2 files: 2 clean, 0 damaged, 0 refused; duration' check "$example" "$unicode"
case_ "check, refused"           both 1 '^1 file: 0 clean, 0 damaged, 1 refused' check "$text"
case_ "check, a named file"      both 1 'plain-text: refused: ' check "$work/plain-text"
case_ "check, missing"           both 2 'missing\.mp3: error: cannot open' check "$missing"
case_ "check --jobs 0"           both 2 '"error": "--jobs takes a count' check --json --jobs 0 "$collection"
one=$($runner "$tool" check -r --jobs 1 "$collection" 2>/dev/null)
many=$($runner "$tool" check -r --jobs 5 "$collection" 2>/dev/null)
if [[ $one == "$many" && $one == "$check_text" ]]; then passed=$((passed + 1)); else
  failed=$((failed + 1))
  echo "FAILED: check: the output depends on --jobs"
fi
# The JSON: a line a file, each parsed alone, the summary last; its duration
# is the sum of the durations index gives.
expected=0
for f in clean damaged joined miscounted tagged sub/cut sub/short; do
  d=$($runner "$tool" index --json "$collection/$f.mp3" 2>/dev/null | grep -oE '"duration": [0-9]+' | head -1 | cut -d' ' -f2)
  expected=$((expected + d))
done
$runner "$tool" check -r --json "$collection" >"$work/check.jsonl" 2>/dev/null
if python3 - "$work/check.jsonl" "$expected" "$collection" "$example" "$counts_py" <<'PY'
import json, os, sys
sys.path.insert(0, os.path.dirname(sys.argv[5]))
import header_counts
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
objects = [json.loads(line) for line in lines]
files, summary = objects[:-1], objects[-1]["summary"]
verdicts = {o["file"].replace("\\", "/").rsplit("/collection/", 1)[1]: o for o in files}
assert {k: v["verdict"] for k, v in verdicts.items()} == {
    "clean.mp3": "clean", "damaged.mp3": "damaged", "joined.mp3": "damaged", "tagged.mp3": "damaged",
    "wave.mp3": "refused", "sub/cut.mp3": "damaged", "miscounted.mp3": "damaged", "sub/short.mp3": "damaged"}, verdicts
kinds = {k: [(p["kind"], p.get("filler")) for p in v["problems"]] for k, v in verdicts.items()}
assert kinds["clean.mp3"] == []
assert kinds["damaged.mp3"] == [("header_disagrees", None), ("gap", "junk")]
assert kinds["joined.mp3"] == [("joined_stream", "MPEG-2 Layer III audio, 22050 Hz")]
assert kinds["tagged.mp3"] == [("header_disagrees", None), ("gap", "an ID3v2 tag and an Info header frame")]
assert kinds["sub/cut.mp3"] == [("cut_frame", None)]
assert kinds["miscounted.mp3"] == [("header_disagrees", None)]
assert kinds["sub/short.mp3"] == [("header_disagrees", None), ("cut_frame", None)]
# The header frame's problem: its position and length, what it declares
# (from its bytes) and what the frames after it are (walked one by one); the
# example's counts against the damaged file's bytes, two copies' frames.
def counts_of(path):
    return header_counts.counts(open(path, "rb").read())
def header_problem(name):
    p = dict(verdicts[name]["problems"][0])
    assert p.pop("kind") == "header_disagrees", p
    return p
example = counts_of(sys.argv[4])
size = lambda name: os.path.getsize(os.path.join(sys.argv[3], name))
assert header_problem("miscounted.mp3") == counts_of(os.path.join(sys.argv[3], "miscounted.mp3"))
assert header_problem("miscounted.mp3")["declared_frames"] == example["declared_frames"] + 45
assert header_problem("sub/short.mp3") == counts_of(os.path.join(sys.argv[3], "sub/short.mp3"))
assert header_problem("damaged.mp3") == dict(example, scanned_bytes=size("damaged.mp3"))
assert header_problem("tagged.mp3") == dict(example, indexed_frames=2 * example["indexed_frames"],
                                            scanned_bytes=size("tagged.mp3"))
assert verdicts["wave.mp3"]["problems"][0]["kind"] == "not_mp3"
assert verdicts["tagged.mp3"]["problems"][1]["position"] == 65200 and verdicts["tagged.mp3"]["problems"][1]["bytes"] == 138 + 417
assert all(isinstance(p["position"], int) and isinstance(p["bytes"], int) for o in files for p in o["problems"])
assert summary["files"] == 8 and summary["clean"] == 1 and summary["damaged"] == 6 and summary["refused"] == 1
assert summary["skipped"] == 1 and summary["errors"] == 0
assert summary["duration"] == int(sys.argv[2]), (summary["duration"], sys.argv[2])
# check indexes every file whole: each duration is the index's.
assert all(o["duration_source"] == "indexed" for o in files if o["verdict"] != "refused"), files
assert "duration_source" not in verdicts["wave.mp3"] and summary["duration_source"] == "indexed", summary
assert str(summary["duration_seconds"]) == str(summary["duration"] / 10**7).rstrip("0").rstrip("."), summary
PY
then passed=$((passed + 1)); else
  failed=$((failed + 1))
  echo "FAILED: check --json: the JSON lines are not the collection's verdicts"
  head -c 1500 "$work/check.jsonl"
fi
# Several files give JSON lines on every command: each line parses alone.
for command in probe index play; do
  $runner "$tool" $command --json "$example" "$damaged" "$text" >"$work/lines.jsonl" 2>/dev/null
  if python3 -c 'import json, sys; n = sum(1 for line in sys.stdin if json.loads(line)); sys.exit(n != 3)' \
    <"$work/lines.jsonl"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $command --json: not one JSON object a line"
  fi
done

echo "cli_cases ($target): $passed passed, $failed failed"
[[ $failed -eq 0 ]]
