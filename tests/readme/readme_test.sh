#!/usr/bin/env bash
# The Wine commands and the graph snippet of the README and docs/USING.md,
# as written: every line of the blocks marked "readme-test: commands" runs
# from the source tree, the registrations first, then the snippet's program
# (built from the block marked "readme-test: graph-snippet") plays the
# bundled example and must print what the block marked
# "readme-test: graph-snippet-output" shows, then the unregistrations. The
# blocks are looked for in README.md and every docs/*.md, README.md first,
# so a block moved between the documents stays checked.
#   readme_test.sh SOURCE_DIR SNIPPET_PROGRAM WINE_RUN
set -uo pipefail
root=$1 snippet=$2 wine_run=$3
cd "$root" || exit 1
documents=(README.md docs/*.md)

# blocks MARKER: the lines of every fenced block marked MARKER, in the
# documents' order.
blocks() {
  awk -v marker="<!-- readme-test: $1 -->" '
    FNR == 1 { state = 0 }
    $0 == marker { state = 1; next }
    state == 1 && /^```/ { state = 2; next }
    state == 2 && /^```/ { state = 0; next }
    state == 2 { print }' "${documents[@]}"
}

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}

mapfile -t commands < <(blocks commands)
[[ ${#commands[@]} -gt 0 ]] || { echo "no document has a commands block: ${documents[*]}"; exit 1; }
# The unregistrations wait until the snippet, which needs the registration,
# has run; every other line runs before it, in the documents' order.
before=() after=()
for line in "${commands[@]}"; do
  [[ -z $line || $line == \#* ]] && continue
  if [[ $line == *" /u "* ]]; then after+=("$line"); else before+=("$line"); fi
done

run_line() {
  local line=$1
  # The x86 lines need the x86 tree, and the native lines the native one,
  # which not every build has.
  if [[ $line == *windows32* && ! -f build/windows32/module/zarvent.ax ]]; then
    echo "skipped (no x86 build): $line"
    return 0
  fi
  if [[ $line == *build/native/* && ! -x build/native/tools/zarvent ]]; then
    echo "skipped (no native build): $line"
    return 0
  fi
  echo "+ $line"
  bash -c "$line"
}

for line in "${before[@]}"; do check "$line" run_line "$line"; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
example=$(sed 's|/|\\|g' <<<"Z:$root/tests/data/example.mp3")
check "the snippet plays the example" "$wine_run" "$snippet" "$example" >"$work/out"
tr -d '\r' <"$work/out" >"$work/printed"
blocks graph-snippet-output >"$work/shown"
check "the snippet prints what the documents show" diff "$work/shown" "$work/printed"

for line in "${after[@]}"; do check "$line" run_line "$line"; done
rm -f build/example.wav

echo "readme_test: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
