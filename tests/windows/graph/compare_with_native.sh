#!/usr/bin/env bash
# The runtime's graph against the native tool: for each file and seek,
# `zarvent play --json --out` natively and zarvent.exe under Wine must print
# the same JSON and deliver the same bytes; and the bytes delivered from the
# start must decode with mpg123 to the same PCM as the file itself (untrimmed:
# the delivered bytes carry no header frame, so no LAME tag). probe and
# index print the same on both, and so does check.
#   compare_with_native.sh NATIVE_TOOL WINDOWS_TOOL WINE_RUN WORKDIR FILE...
set -uo pipefail
native=$1 windows=$2 wine_run=$3 work=$4
shift 4

if [[ ! -x $native ]]; then
  echo "no native tool at $native: build the native target first (scripts/test does)"
  exit 1
fi
mkdir -p "$work"
# Each seek with the exit status it gives: one before the start or past the
# end is a usage error on both.
seeks=("0:" "0:--seek 2.5s" "0:--seek 13000000u" "0:--seek 0:01.3" "2:--seek -1s" "2:--seek 99s")
# shellcheck source=tests/windows/graph/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

for file in "$@"; do
  name=$(basename "$file" .mp3)
  for entry in "${seeks[@]}"; do
    status=${entry%%:*} seek=${entry#*:}
    tag=$name${seek//[ :]/}
    # shellcheck disable=SC2086 # seek is an option and its value
    "$native" play "$file" --json $seek --out "$work/$tag.native.bin" >"$work/$tag.native.json"
    native_status=$?
    # shellcheck disable=SC2086
    "$wine_run" "$windows" play "$file" --json $seek --out "$work/$tag.wine.bin" >"$work/$tag.wine.json"
    wine_status=$?
    check "$tag: exit status native $native_status, wine $wine_status" \
      test "$native_status" -eq "$status" -a "$wine_status" -eq "$status"
    check "$tag: the JSON differs ($work/$tag.{native,wine}.json)" \
      cmp -s "$work/$tag.native.json" "$work/$tag.wine.json"
    [[ $status -eq 0 ]] && check "$tag: the delivered bytes differ ($work/$tag.{native,wine}.bin)" \
      cmp -s "$work/$tag.native.bin" "$work/$tag.wine.bin"
  done
  # probe and index read the file through the runtime's File Source and
  # print what the native tool prints.
  for command in "probe" "probe --json" "index" "index --json" "index --json --frames" "check" "check --json"; do
    tag=$name.${command// /}
    # shellcheck disable=SC2086 # the command and its option
    "$native" $command "$file" >"$work/$tag.native.out"
    # shellcheck disable=SC2086
    "$wine_run" "$windows" $command "$file" >"$work/$tag.wine.out"
    check "$tag: the output differs ($work/$tag.{native,wine}.out)" \
      cmp -s "$work/$tag.native.out" "$work/$tag.wine.out"
  done
  mpg123 --no-gapless -q -s "$file" >"$work/$name.file.pcm" 2>/dev/null
  mpg123 --no-gapless -q -s "$work/$name.wine.bin" >"$work/$name.wine.pcm" 2>/dev/null
  check "$name: the file decodes to no PCM" test -s "$work/$name.file.pcm"
  check "$name: the delivered bytes decode to other PCM than the file" \
    cmp -s "$work/$name.file.pcm" "$work/$name.wine.pcm"
  echo "$name: compared"
done
# A file that is no MPEG audio: both refuse it the same way.
refused=$work/not-audio.mp3
for _ in $(seq 200); do echo "plain text, no frame header in it"; done >"$refused"
"$native" play "$refused" --json >"$work/refused.native.json"
native_status=$?
"$wine_run" "$windows" play "$refused" --json >"$work/refused.wine.json"
wine_status=$?
check "refused: exit status native $native_status, wine $wine_status" \
  test "$native_status" -eq 1 -a "$wine_status" -eq 1
check "refused: the JSON differs ($work/refused.{native,wine}.json)" \
  cmp -s "$work/refused.native.json" "$work/refused.wine.json"

echo "compare_with_native: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
