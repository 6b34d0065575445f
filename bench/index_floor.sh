#!/usr/bin/env bash
# Whole-process costs of the native tool against floors, timed in turn in
# one run so that the machine's load falls on all of them alike:
#   - zarvent index against the header walk (bench/header_walk.c: map the
#     file, step from header to header by a table) and against mp3val, on
#     a one-hour 128 kbit/s file;
#   - index --json --frames (the report with its frame table) and play
#     (through the filter and the tool's sink) against index on the same
#     file;
#   - index and play against their floors through a reader that copies
#     (bench/copying_floor.c: the same reads, a table walk, the index kept
#     and gone over once, and for play the samples' copies), which is all
#     a filter reading through IAsyncReader can do, and the floors against
#     mp3val and each other: where a goal lies at or below its floor;
#   - the peak resident memory of index and index --json --frames on a
#     ten-hour file, and the index's share of it (ten hours against one).
# The files are made with ffmpeg in a temporary folder and removed after
# (ZARVENT_BENCH_ONE_HOUR names a one-hour file made before, to save the
# encoding on repeated runs). Prints figures beside their goals; never
# fails on time.
#
#   bench/index_floor.sh [BUILD_DIR] [ROUNDS]    (build/native, 9)
set -euo pipefail

build=${1:-build/native}
rounds=${2:-9}
zarvent=$(realpath "$build/tools/zarvent")
walk=$(realpath "$build/bench/header_walk")
floor=$(realpath "$build/bench/copying_floor")
for tool in ffmpeg mp3val /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "index_floor: $tool is missing (bash scripts/setup)" >&2; exit 2; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/zarvent-index-floor.XXXXXX")
trap 'rm -rf "$dir"' EXIT
hour=$dir/one-hour.mp3
ten=$dir/ten-hours.mp3
if [[ -n ${ZARVENT_BENCH_ONE_HOUR:-} ]]; then
  cp "$ZARVENT_BENCH_ONE_HOUR" "$hour"
else
  echo "making one hour of 128 kbit/s stereo with ffmpeg (libmp3lame) ..."
  ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100' -t 3600 -ac 2 \
    -c:a libmp3lame -b:a 128k "$hour"
fi
echo "making ten hours from it (the same frames ten times over, one tag) ..."
ffmpeg -loglevel error -y -stream_loop 9 -i "$hour" -c copy "$ten"

# Microseconds a command takes as a whole process, output discarded:
# "ELAPSED CPU", the processor time (user and system) from the subshell's
# record of its children. On a loaded machine the elapsed time also holds
# the waits for a core; the processor time does not. The clock is bash's
# own (EPOCHREALTIME): a date process to read it would add its own start,
# a few milliseconds, to every figure and pull the ratios towards 1.
elapsed_us() {
  (
    start=$EPOCHREALTIME
    # times: the subshell's own line, then its children's ("0m0.012s
    # 0m0.003s"), before and after the command; redirected, not piped, so
    # that the builtin runs in this subshell.
    times >"$dir/before"
    "$@" >/dev/null 2>&1
    times >"$dir/after"
    end=$EPOCHREALTIME
    # Seconds with six decimals (the point is the locale's): microseconds.
    tail -q -n1 "$dir/before" "$dir/after" | awk -v us=$((10#${end//[.,]/} - 10#${start//[.,]/})) '
      { for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); cpu[NR] += p[1] * 60 + p[2] } }
      END { printf "%d %d\n", us, (cpu[2] - cpu[1]) * 1e6 }'
  )
}

declare -A names=(
  [index]="zarvent index"
  [walk]="header walk"
  [mp3val]="mp3val"
  [json]="zarvent index --json --frames"
  [play]="zarvent play"
  [floor_index]="copying floor, index"
  [floor_play]="copying floor, play"
)
run() {
  case $1 in
    index) elapsed_us "$zarvent" index "$hour" ;;
    walk) elapsed_us "$walk" "$hour" ;;
    mp3val) elapsed_us mp3val "$hour" ;;
    json) elapsed_us "$zarvent" index --json --frames "$hour" ;;
    play) elapsed_us "$zarvent" play "$hour" ;;
    floor_index) elapsed_us "$floor" index "$hour" ;;
    floor_play) elapsed_us "$floor" play "$hour" ;;
  esac
}

order=(index walk mp3val json play floor_index floor_play)
declare -A times cpus
for key in "${order[@]}"; do run "$key" >/dev/null; done  # page cache warm
for ((r = 0; r < rounds; r++)); do
  # Each round starts with the next program, so none always runs first.
  for ((i = 0; i < ${#order[@]}; i++)); do
    key=${order[$(((i + r) % ${#order[@]}))]}
    read -r us cpu < <(run "$key")
    times[$key]+="$us "
    cpus[$key]+="$cpu "
  done
done

calc() { awk "BEGIN { print $* }"; }
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
lowest() { tr ' ' '\n' <<<"$1" | grep . | sort -n | head -1; }
highest() { tr ' ' '\n' <<<"$1" | grep . | sort -n | tail -1; }

echo
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "one hour: $("$walk" "$hour"), $rounds rounds in turn"
printf '  %-30s %9s %9s %9s   %s\n' "whole process" "median" "min" "max" "processor time (median)"
for key in "${order[@]}"; do
  printf '  %-30s %7.1f ms %6.1f ms %6.1f ms   %6.1f ms\n' "${names[$key]}" \
    "$(calc "$(median "${times[$key]}") / 1000")" "$(calc "$(lowest "${times[$key]}") / 1000")" \
    "$(calc "$(highest "${times[$key]}") / 1000")" "$(calc "$(median "${cpus[$key]}") / 1000")"
done

# Ratios of the medians, their spread over the rounds (round by round),
# and the ratio of the median processor times.
ratio() {
  local a=(${times[$1]}) b=(${times[$2]}) per=""
  for ((r = 0; r < rounds; r++)); do per+="$(calc "${a[$r]} / ${b[$r]}") "; done
  printf '  %-44s %5.2f  (rounds %4.2f to %4.2f; processor time %4.2f)   goal: %s\n' "${names[$1]} / ${names[$2]}" \
    "$(calc "$(median "${times[$1]}") / $(median "${times[$2]}")")" "$(lowest "$per")" "$(highest "$per")" \
    "$(calc "$(median "${cpus[$1]}") / $(median "${cpus[$2]}")")" "$3"
}
echo
ratio index walk "at most 1.5"
ratio index mp3val "at most 1.0"
ratio json index "at most 2.0"
ratio play index "at most 1.5"
echo "  through a reader that copies:"
ratio floor_index mp3val "the floor of index / mp3val"
ratio floor_play floor_index "the floor of play / index"
ratio index floor_index "none (how far above its floor)"
ratio play floor_play "none (how far above its floor)"

# Peak resident memory, in MB.
peak_mb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1 | awk '{printf "%.1f", $1 / 1024}'; }
echo
echo "ten hours: $("$walk" "$ten")"
plain=$(peak_mb "$zarvent" index "$ten")
json=$(peak_mb "$zarvent" index --json --frames "$ten")
printf '  peak resident, zarvent index:                   %7.1f MB\n' "$plain"
printf '  peak resident, zarvent index --json --frames:  %7.1f MB  (%+.1f MB; goal: at most +16 MB)\n' "$json" \
  "$(calc "$json - $plain")"
# The index's own share: what index holds on ten hours above what it holds
# on one (the same process, reads and report), per frame more, and that
# rate over the ten hours' frames.
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
ten_kb=$(peak_kb "$zarvent" index "$ten")
hour_kb=$(peak_kb "$zarvent" index "$hour")
ten_frames=$("$walk" "$ten" | cut -d' ' -f1)
hour_frames=$("$walk" "$hour" | cut -d' ' -f1)
per_frame=$(calc "($ten_kb - $hour_kb) * 1024 / ($ten_frames - $hour_frames)")
printf '  peak resident, zarvent index on one hour:       %7.1f MB\n' "$(calc "$hour_kb / 1024")"
printf '  the index: (ten hours - one hour) / frames more  %7.1f bytes a frame (goal: at most 12), %.1f MB for ten hours (goal: under 17 MB)\n' \
  "$per_frame" "$(calc "$per_frame * $ten_frames / 1048576")"
