#!/usr/bin/env bash
# Runs host_calls_test's cut-file case: the runtime's File Source lets no
# other program of the runtime write the file it reads, so the file is cut
# from outside, with the system's truncate, once the test has indexed it.
#   cut_file_test.sh WINE_RUN TEST_EXE MP3 WORKDIR
set -uo pipefail
wine_run=$1 test_exe=$2 mp3=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cp "$mp3" "$work/cut.mp3"
size=$(stat -c %s "$work/cut.mp3")
ZARVENT_CUT_HANDSHAKE=$work "$wine_run" "$test_exe" --gtest_filter='*FileCutShorter*' &
pid=$!
for _ in $(seq 1 3000); do
  [[ -e $work/indexed ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.01
done
if [[ -e $work/indexed ]]; then
  truncate -s $((size / 2)) "$work/cut.mp3"
  touch "$work/cut"
fi
wait "$pid"
