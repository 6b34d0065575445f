#!/usr/bin/env bash
# zarvent check over a collection of 10,000 files against mp3val over the
# same folder, and against zarvent index of the same files (the speed of
# index per file is check's goal). The files are made from the bundled
# example in a temporary folder and removed after: a tenth of them with
# 3,000 bytes of junk inside, a tenth cut in their last frame, a tenth two
# copies joined with an ID3v2 tag between them; each file is its own, not
# a link, as in a real collection. Every tool is timed in turn, ROUNDS
# times, and the best round is printed as files per second; the page cache
# is warm for all of them alike (the first round of each is not counted
# apart). Prints figures; never fails on time.
#
#   bench/check_collection.sh [BUILD_DIR] [FILES] [ROUNDS]    (build/native, 10000, 3)
set -euo pipefail

build=${1:-build/native}
count=${2:-10000}
rounds=${3:-3}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
zarvent=$(realpath "$build/tools/zarvent")
for tool in mp3val "$zarvent"; do
  command -v "$tool" >/dev/null || { echo "check_collection: $tool is missing (bash scripts/setup)" >&2; exit 2; }
done
cores=$(nproc)

dir=$(mktemp -d "${TMPDIR:-/tmp}/zarvent-check-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
example=$root/tests/data/example.mp3
kinds=$dir/kinds
mkdir -p "$kinds" "$dir/collection"
cp "$example" "$kinds/clean.mp3"
{ head -c 20000 "$example"; head -c 3000 /dev/zero; tail -c +20001 "$example"; } >"$kinds/damaged.mp3"
head -c 65000 "$example" >"$kinds/cut.mp3"
{ cat "$example"; printf 'ID3\x04\x00\x00\x00\x00\x01\x00'; head -c 128 /dev/zero; cat "$example"; } >"$kinds/joined.mp3"
# Ten files a folder of a hundred, as albums lie.
for ((i = 0; i < count; ++i)); do
  case $((i % 10)) in
    0) kind=damaged ;;
    1) kind=cut ;;
    2) kind=joined ;;
    *) kind=clean ;;
  esac
  folder=$dir/collection/$((i / 100))
  [[ -d $folder ]] || mkdir -p "$folder"
  cp "$kinds/$kind.mp3" "$folder/$i.mp3"
done
mbytes=$(du -sm "$dir/collection" | cut -f1)
echo "check_collection: $count files, $mbytes MB, $cores cores, best of $rounds rounds"

# best SECONDS-VARIABLE COMMAND...: the best wall time of the rounds.
best() {
  local var=$1 best_s= start end s
  shift
  for ((r = 0; r < rounds; ++r)); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    s=$(echo "$end - $start" | bc -l)
    if [[ -z $best_s ]] || (($(echo "$s < $best_s" | bc -l))); then best_s=$s; fi
  done
  printf -v "$var" '%s' "$best_s"
}
files() { find "$dir/collection" -name '*.mp3' -print0 | sort -z; }
index_all() { files | xargs -0 "$zarvent" index; }
mp3val_all() { files | xargs -0 mp3val; }
mp3val_parallel() { files | xargs -0 -P "$cores" -n $((count / cores + 1)) mp3val; }

best t_check_1 "$zarvent" check -r --jobs 1 "$dir/collection"
best t_check_n "$zarvent" check -r "$dir/collection"
best t_index index_all
best t_mp3val mp3val_all
best t_mp3val_n mp3val_parallel

line() { printf '  %-44s %8.2f s %10.0f files/s\n' "$1" "$2" "$(echo "$count / $2" | bc -l)"; }
line "zarvent check -r --jobs 1" "$t_check_1"
line "zarvent check -r (--jobs $cores)" "$t_check_n"
line "zarvent index FILE... (one process)" "$t_index"
line "mp3val FILE... (one process)" "$t_mp3val"
line "mp3val, $cores processes (xargs -P)" "$t_mp3val_n"
printf '  check --jobs 1 against index per file: %.2f times its time\n' "$(echo "$t_check_1 / $t_index" | bc -l)"
