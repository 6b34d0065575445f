#!/usr/bin/env bash
# The setup program in Wine prefixes of the test's own, made here and removed
# here. On 64-bit Windows (a win64 prefix with WoW64): an older version
# installed to another folder and replaced by this one, the same version
# installed over itself, the modules used from a 64-bit and a 32-bit
# program, the Uninstall entry, a silent uninstall that leaves nothing, and
# an install whose registration fails, which must leave nothing either. On
# 32-bit Windows (a win32 prefix): the x86 part alone, installed, used and
# removed. Prints one line per check; exits 1 if any failed.
#   run-installer-test.sh VERSION SETUP.exe ZIP PROBE64.exe PROBE32.exe FILE.mp3
set -euo pipefail

if [[ $# -ne 6 ]]; then
  echo "usage: $0 VERSION SETUP.exe ZIP PROBE64.exe PROBE32.exe FILE.mp3" >&2
  exit 2
fi
version=$1 setup=$2 zip=$3 probe64=$4 probe32=$5 mp3=$6
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)

# Run by hand in the x64 tree before scripts/package, the test is skipped
# (77); scripts/test, which has just packaged, says ZARVENT_REQUIRE_PACKAGE=1
# and a missing file fails it.
for file in "$setup" "$zip" "$probe64" "$probe32" "$mp3"; do
  if [[ ! -f $file ]]; then
    echo "missing $file (scripts/package writes the setup program and the zip; the windows and windows32 trees build installer_probe)" >&2
    [[ ${ZARVENT_REQUIRE_PACKAGE:-} == 1 ]] && exit 1
    exit 77
  fi
done

# The prefixes go in here; it is made before wine-env is read, so that
# nothing below touches the project's own prefix.
work=$(mktemp -d "${TMPDIR:-/tmp}/zarvent-installer-test.XXXXXX")
export WINEPREFIX=$work/prefix64
# shellcheck source=scripts/wine-env
source "$root/scripts/wine-env"
if [[ -z $WINE32 ]]; then
  echo "the setup program is a 32-bit program and Wine's 32-bit loader is missing (run scripts/setup)" >&2
  rm -rf "$work"
  exit 1
fi
# Each prefix has a server of its own, which ends once its programs have.
cleanup() {
  local prefix
  for prefix in "$work"/prefix*; do
    if [[ -d $prefix ]] && ! WINEPREFIX=$prefix timeout 60 "$WINESERVER" -w 2>/dev/null; then
      WINEPREFIX=$prefix "$WINESERVER" -k 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    failed=$((failed + 1))
  fi
}

default_dir='C:\Program Files\Zarvent'
old_dir='C:\Old Zarvent'
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zarvent'
key32='HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Zarvent'
windows_path() { echo "Z:${1//\//\\}"; }
mp3_windows=$(windows_path "$mp3")

# make_prefix NAME ARCH: a new prefix of that architecture (win64 or win32)
# in $work, used by everything after.
make_prefix() {
  export WINEPREFIX=$work/$1 WINEARCH=$2
  drive_c=$WINEPREFIX/drive_c
  # reg and the probes of the prefix's own architecture
  host_loader=$WINE64
  [[ $2 == win32 ]] && host_loader=$WINE32
  echo "making a fresh $2 prefix in $WINEPREFIX"
  "$host_loader" wineboot -i >"$WINEPREFIX.log" 2>&1 || { cat "$WINEPREFIX.log"; exit 1; }
  timeout 60 "$WINESERVER" -w || true
}

unix_path() { # C:\A\B -> $drive_c/A/B
  local path=${1#C:\\}
  echo "$drive_c/${path//\\//}"
}

# Runs a setup program or uninstaller and waits until every program it
# started has ended: an uninstaller runs on from a copy of itself in TEMP
# and the first process returns at once.
run_setup() {
  local status=0
  "$WINE32" "$@" || status=$?
  timeout 120 "$WINESERVER" -w || true
  return $status
}
# run_setup_line DIR LINE: the same with a command line as a user types it
# in cmd, in DIR: /D= takes the rest of the line, spaces included, without
# quotes (Wine would quote an argument with spaces in it).
run_setup_line() {
  local status=0
  (cd "$1" && "$WINE32" cmd /c "$2") || status=$?
  timeout 120 "$WINESERVER" -w || true
  return $status
}

reg_value() { # reg_value KEY NAME: the value's data as reg query prints it
  "$host_loader" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -nE "s/^ +$2 +REG_[A-Z_]+ +//p"
}
reg_is() { [[ $(reg_value "$1" "$2") == "$3" ]]; }
key_absent() { ! "$host_loader" reg query "$1" >/dev/null 2>&1; }
estimated_size_positive() { (($(reg_value "$key" EstimatedSize) > 0)); }

# installed_files DIR FILE...: each file is there, and the same as the zip's
# (all but the uninstaller, which the setup program writes).
installed_files() {
  local dir file
  dir=$(unix_path "$1")
  shift
  for file in "$@"; do
    [[ -f $dir/$file ]] || { echo "  no $dir/$file"; return 1; }
    if [[ $file != uninstall.exe ]] && ! cmp -s "$stage/$file" "$dir/$file"; then
      echo "  $dir/$file is not the zip's $file"
      return 1
    fi
  done
}
both_architectures=(x64/zarvent.ax x64/zarvent.exe x86/zarvent.ax x86/zarvent.exe README.txt
  LICENSE.txt zarvent.ico uninstall.exe)
tool_version_is() { # tool_version_is DIR ARCH: zarvent.exe --version says VERSION
  local printed loader=$WINE64
  [[ $2 == x86 ]] && loader=$WINE32
  printed=$("$loader" "$(unix_path "$1")/$2/zarvent.exe" --version | tr -d '\r')
  [[ $printed == "zarvent $version" ]] || { echo "  printed: $printed"; return 1; }
}
nothing_left() { # no file or folder of Zarvent anywhere on drive C:
  local left
  left=$(find "$drive_c" -iname '*zarvent*' -print)
  [[ -z $left ]] || { echo "  left: $left"; return 1; }
}
# probes_see ARCH... -- installed DIR | removed: what installer_probe of
# each architecture finds.
probes_see() {
  local arches=() arch status=0
  while [[ $1 != -- ]]; do
    arches+=("$1")
    shift
  done
  shift
  for arch in "${arches[@]}"; do
    local probe=$probe64 loader=$WINE64
    [[ $arch == x86 ]] && probe=$probe32 loader=$WINE32
    local args=("$@")
    [[ $1 == installed ]] && args+=("$mp3_windows")
    "$loader" "$probe" "${args[@]}" | tr -d '\r'
    ((PIPESTATUS[0] == 0)) || status=1
  done
  return $status
}

# The zip holds one folder with both architectures, the user's README.txt,
# the licence and the icon.
zip_lists_release() {
  local expected listed
  expected=$(printf '%s\n' README.txt LICENSE.txt zarvent.ico x64/zarvent.ax x64/zarvent.exe x86/zarvent.ax \
    x86/zarvent.exe | sed "s|^|zarvent-$version-windows/|" | sort)
  listed=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
  [[ $listed == "$expected" ]] || { echo "  listed: $listed"; return 1; }
}
check "the zip holds both architectures' module and tool, README.txt, LICENSE and the icon" zip_lists_release
# The readme is the user's, plain text: how to register, how to uninstall, the licence.
readme_is_the_users() {
  local text
  mkdir -p "$work/readme"
  text=$(cd "$work/readme" && cmake -E tar xf "$zip" && cat "zarvent-$version-windows/README.txt") || return 1
  for words in "Registering" "regsvr32 x64\\zarvent.ax" "Uninstalling" "MIT License"; do
    grep -qF -- "$words" <<<"$text" || { echo "  README.txt does not say: $words"; return 1; }
  done
  ! grep -q '^#\|```' <<<"$text" || { echo "  README.txt is markdown"; return 1; }
}
check "README.txt is the user's readme" readme_is_the_users

# The zip's folder is what the setup program packs: the same files make the
# older version and the one whose x86 module cannot register.
(cd "$work" && cmake -E tar xf "$zip")
stage=$work/zarvent-$version-windows
makensis -V1 -INPUTCHARSET UTF8 -DVERSION=0.9.0 "-DSTAGE=$stage" "-DOUTFILE=$work/old-setup.exe" \
  "$root/packaging/zarvent.nsi"
broken=$work/broken
cp -r "$stage" "$broken"
printf 'not a module\n' >"$broken/x86/zarvent.ax"
makensis -V1 -INPUTCHARSET UTF8 "-DVERSION=$version" "-DSTAGE=$broken" \
  "-DOUTFILE=$work/broken-setup.exe" "$root/packaging/zarvent.nsi"

echo "=== 64-bit Windows"
make_prefix prefix64 win64

echo "--- an older version in another folder"
check "the older setup program installs silently with /D=$old_dir" \
  run_setup_line "$work" "old-setup.exe /S /D=$old_dir"
check "the Uninstall entry says 0.9.0" reg_is "$key" DisplayVersion 0.9.0
check "the modules answer from $old_dir" probes_see x64 x86 -- installed "$old_dir"

echo "--- this version over it"
check "the setup program installs silently" run_setup "$setup" /S
check "the older version's folder is gone" test ! -e "$(unix_path "$old_dir")"
check "the files are in $default_dir" installed_files "$default_dir" "${both_architectures[@]}"
check "the x64 zarvent.exe prints the version" tool_version_is "$default_dir" x64
check "the x86 zarvent.exe prints the version" tool_version_is "$default_dir" x86
check "the modules answer from $default_dir" probes_see x64 x86 -- installed "$default_dir"

echo "--- the Uninstall entry"
check "DisplayVersion is $version" reg_is "$key" DisplayVersion "$version"
check "DisplayName is Zarvent" reg_is "$key" DisplayName Zarvent
check "Publisher" reg_is "$key" Publisher "the Zarvent developers"
check "DisplayIcon is the installed icon" reg_is "$key" DisplayIcon "$default_dir\\zarvent.ico"
check "InstallLocation" reg_is "$key" InstallLocation "$default_dir"
check "UninstallString" reg_is "$key" UninstallString "\"$default_dir\\uninstall.exe\""
check "QuietUninstallString" reg_is "$key" QuietUninstallString "\"$default_dir\\uninstall.exe\" /S"
check "EstimatedSize is set" estimated_size_positive
check "NoModify" reg_is "$key" NoModify 0x1
check "NoRepair" reg_is "$key" NoRepair 0x1
check "the entry is in the 64-bit view only" key_absent "$key32"

echo "--- the same version over itself"
check "the setup program installs silently again" run_setup "$setup" /S
check "the modules answer, each registered once" probes_see x64 x86 -- installed "$default_dir"

echo "--- the silent uninstall"
# This setup program makes no Start-menu entries; the uninstaller removes
# those an older one or the user made.
start_menu=$drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Zarvent
mkdir -p "$start_menu"
printf 'a shortcut\n' >"$start_menu/Zarvent README.lnk"
check "the uninstaller runs silently" run_setup "$(unix_path "$default_dir")/uninstall.exe" /S
check "the Start-menu folder is gone" test ! -e "$start_menu"
check "neither architecture can create the filter, the mapper lists it nowhere" \
  probes_see x64 x86 -- removed
check "the Uninstall entry is gone" key_absent "$key"
check "no file or folder of Zarvent is left" nothing_left

echo "--- an install whose x86 module cannot register"
# 2 is the code of a setup program that its script aborted.
setup_aborts() {
  local status=0
  run_setup "$@" || status=$?
  [[ $status == 2 ]] || { echo "  exit code $status"; return 1; }
}
check "the setup program aborts (exit code 2)" setup_aborts "$work/broken-setup.exe" /S
check "neither architecture can create the filter after it, the mapper lists it nowhere" \
  probes_see x64 x86 -- removed
check "no Uninstall entry is written" key_absent "$key"
check "no file or folder of Zarvent is left" nothing_left

echo "=== 32-bit Windows"
make_prefix prefix32 win32
check "the setup program installs silently" run_setup "$setup" /S
check "the x86 files alone are in $default_dir" installed_files "$default_dir" x86/zarvent.ax \
  x86/zarvent.exe README.txt LICENSE.txt zarvent.ico uninstall.exe
check "there is no x64 folder" test ! -e "$(unix_path "$default_dir")/x64"
check "the x86 zarvent.exe prints the version" tool_version_is "$default_dir" x86
check "the module answers from $default_dir" probes_see x86 -- installed "$default_dir"
check "DisplayVersion is $version" reg_is "$key" DisplayVersion "$version"
check "the uninstaller runs silently" run_setup "$(unix_path "$default_dir")/uninstall.exe" /S
check "the filter cannot be created, the mapper does not list it" probes_see x86 -- removed
check "the Uninstall entry is gone" key_absent "$key"
check "no file or folder of Zarvent is left" nothing_left

echo "$passed checks passed, $failed failed"
((failed == 0))
