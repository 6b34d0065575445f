#!/usr/bin/env bash
# zarvent.exe with no zarvent.ax beside it and a registration whose module
# is gone: it says the registration is stale, with the path and the code's
# name, and exits with the graph's status. The module is put back and
# unregistered at the end, so the prefix is left as it was found.
#   stale_registration.sh TOOL_EXE MODULE WORKDIR RUNNER
set -uo pipefail
tool=$1 module=$2 work=$3 runner=$4
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
rm -rf "$work" && mkdir -p "$work/tool" "$work/module"
cp "$tool" "$work/tool/zarvent.exe"
cp "$module" "$work/module/zarvent.ax"
windows_module="Z:${work//\//\\}\\module\\zarvent.ax"

failed=0
# regsvr32 /s prints nothing: its status is all there is to tell a module
# that did not load from a registration that failed.
status=0
"$runner" regsvr32 /s "$windows_module" || status=$?
if [[ $status -ne 0 ]]; then
  echo "FAILED: regsvr32 of $windows_module (status $status)"
  exit 1
fi
out=$("$runner" "$work/tool/zarvent.exe" play --json "$root/tests/data/example.mp3" 2>/dev/null)
status=$?
rm "$work/module/zarvent.ax"
stale=$("$runner" "$work/tool/zarvent.exe" play --json "$root/tests/data/example.mp3" 2>/dev/null)
stale_status=$?
cp "$module" "$work/module/zarvent.ax"
"$runner" regsvr32 /s /u "$windows_module"

if [[ $status -ne 0 ]] || ! grep -q '"end_of_stream": true' <<<"$out"; then
  echo "FAILED: the registered module did not play (status $status): $out"
  failed=1
fi
if [[ $stale_status -ne 3 ]] ||
  ! grep -Eq '"error": "the registration is stale: it names .*zarvent.ax, which no longer exists.*\(0x[0-9A-F]{8} [A-Z_]' <<<"$stale"; then
  echo "FAILED: the stale registration was not reported as such (status $stale_status): $stale"
  failed=1
fi
[[ $failed -eq 0 ]] && echo "stale_registration: passed"
[[ $failed -eq 0 ]]
