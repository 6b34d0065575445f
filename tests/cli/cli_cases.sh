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

# The files: the bundled example (156 frames, 65,200 bytes), the same with
# 3,000 bytes of zeros 20,000 bytes in (the resync cannot bridge them), cut
# inside its last frame, text, and a copy under a name outside ASCII.
example=$work/example.mp3
damaged=$work/damaged.mp3
cut=$work/cut.mp3
text=$work/text.mp3
unicode="$work/with space ü 日本.mp3"
missing=$work/missing.mp3
cp "$root/tests/data/example.mp3" "$example"
{ head -c 20000 "$example"; head -c 3000 /dev/zero; tail -c +20001 "$example"; } >"$damaged"
head -c 65000 "$example" >"$cut"
for _ in $(seq 100); do echo "plain text, no frame header in it"; done >"$text"
cp "$example" "$unicode"
rm -f "$missing"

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
  else
    passed=$((passed + 1))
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
case_ "probe facts"              both 0 '"data_end": 65200, "version": "MPEG-1", "layer": 3\}, "tags": \{\}\}$' probe --json "$example"
case_ "index facts"              both 0 '"duration": 40749999, "version": "MPEG-1", "layer": 3, "duration_seconds": 4.0749999, "time_base": "1/10000000", "frame_count": 156, "bit_rate": \{"min": 128, "max": 128, "mean": 128.0\}' index --json "$example"
case_ "index end of source"      both 0 "$end_ok" index --json "$example"
case_ "index resync gave up"     both 0 '"end": \{"reason": "resync gave up", "position": 2[0-9]{4}, "unindexed_bytes": [1-9][0-9]+\}' index --json "$damaged"
case_ "index warns of damage"    both 0 'warning: +[1-9][0-9]* bytes of frame data after byte 2[0-9]{4} are not indexed \(resync gave up\)' index "$damaged"
case_ "index last frame cut"     both 0 '"end": \{"reason": "last frame cut", "position": 6[0-9]{4}, "unindexed_bytes": [1-9][0-9]*\}' index --json "$cut"
case_ "index summary end"        both 0 'index ends: +end of source at byte 65200' index "$example"
case_ "play facts"               both 0 '"duration_seconds": 4.0749999, "time_base": "1/10000000"\}, "format"' play --json "$example"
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
if cmp -s "$work/out ü.bin" "$example"; then passed=$((passed + 1)); else
  failed=$((failed + 1))
  echo "FAILED: --out under a non-ASCII name does not hold the delivered bytes"
fi

echo "cli_cases ($target): $passed passed, $failed failed"
[[ $failed -eq 0 ]]
