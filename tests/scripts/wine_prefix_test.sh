#!/usr/bin/env bash
# scripts/wine-run with WINEPREFIX naming a folder of the user's: a prefix
# of theirs is used as it is, anything else is refused, and in both cases
# every file of theirs is still there afterwards.
#   wine_prefix_test.sh REPO WORK_DIR
set -euo pipefail
root=$1
work=$2
wine_run=$root/scripts/wine-run
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf -- "$work"
mkdir -p -- "$work"
trap 'WINEPREFIX=$work/theirs bash "$wine_run" --shutdown || true; rm -rf -- "$work"' EXIT

# A prefix of the user's: a copy of the project's own, without the
# project's markers, holding a file of theirs. Hard links keep the copy
# cheap; the registry files, which Wine rewrites, are copied outright.
env -u WINEPREFIX bash "$wine_run" cmd /c exit
project_prefix=$root/build/wineprefix
cp -al -- "$project_prefix" "$work/theirs"
for reg in "$work"/theirs/*.reg; do
  cp --remove-destination -- "$project_prefix/$(basename "$reg")" "$reg"
done
rm -f -- "$work/theirs/.zarvent-ready" "$work/theirs/.zarvent-made"
mkdir -p -- "$work/theirs/drive_c/users/Public/Documents"
echo "keep me" >"$work/theirs/drive_c/users/Public/Documents/mine.txt"

status=0
output=$(WINEPREFIX=$work/theirs bash "$wine_run" cmd /c echo ran 2>&1) || status=$?
[[ $status -eq 0 ]] || fail "a program in the user's prefix exited $status: $output"
[[ $output == *ran* ]] || fail "the program did not run in the user's prefix: $output"
[[ $(cat "$work/theirs/drive_c/users/Public/Documents/mine.txt" 2>/dev/null) == "keep me" ]] ||
  fail "the user's file in drive_c is gone"
[[ -f $work/theirs/system.reg ]] || fail "the user's registry is gone"
[[ ! -e $work/theirs/.zarvent-ready && ! -e $work/theirs/.zarvent-made ]] ||
  fail "the user's prefix was marked as the project's"

# A folder that is no prefix at all: refused with a reason, left alone.
mkdir -p -- "$work/notes"
echo "keep me too" >"$work/notes/notes.txt"
status=0
output=$(WINEPREFIX=$work/notes bash "$wine_run" cmd /c echo ran 2>&1) || status=$?
[[ $status -ne 0 ]] || fail "a folder that is no prefix was taken as one"
[[ $output == *"not a Wine prefix"* ]] || fail "the refusal does not say why: $output"
[[ $(ls -A "$work/notes") == notes.txt && $(cat "$work/notes/notes.txt") == "keep me too" ]] ||
  fail "the folder that is no prefix was changed: $(ls -A "$work/notes")"

if [[ $failures -eq 0 ]]; then
  echo "the user's prefixes are used as they are and kept"
fi
[[ $failures -eq 0 ]]
