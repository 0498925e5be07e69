#!/usr/bin/env bash
# The Debian package end to end: builds it and its debug symbols with dpkg-buildpackage
# (scripts/package), checks its files and control fields, has lintian find no error, warning or
# hardening note in either, installs it on this machine, checks the hardening of the installed
# programs and the capture capabilities the maintainer script gave the program, starts the
# installed program under Xvfb until its meter window "main" is up and set-up has run without
# "Failed to find data directory!", then purges the package and finds nothing of it left.
# Needs root. A machine that already has the package installed is left alone.
set -euo pipefail
cd "$(dirname "$0")/../.."

name=korvane-dps-meter
program=/usr/bin/$name

fail() {
  echo "package test: $*" >&2
  exit 1
}

if [[ $(id -u) -ne 0 ]]; then
  echo "package test: skipped, installing a package needs root"
  exit 0
fi
for tool in lintian hardening-check; do
  command -v "$tool" >/dev/null || fail "$tool is not installed: run scripts/install-deps"
done
# One run at a time on a machine: two would install and purge the same package.
exec 9<"$0"
flock 9
package_state() { dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null || true; }
if [[ -n $(package_state) && $(package_state) != not-installed ]]; then
  echo "package test: skipped, $name is on this machine ($(package_state)) and is left as it is"
  exit 0
fi

work="$(mktemp -d)"
# apt reads the package as its own unprivileged user.
chmod 0755 "$work"
installed=0
xvfb_pid=""
program_pid=""
cleanup() {
  if [[ -n $program_pid ]]; then kill "$program_pid" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if ((installed)); then dpkg --purge "$name" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

apt_get() {
  env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q "$@"
}

# -- the package
deb="$(scripts/package "$work/out")"
version="$(dpkg-parsechangelog -l debian/changelog -S Version)"
[[ $deb == "$work/out/${name}_${version}_amd64.deb" ]] || fail "unexpected package file $deb"
dbgsym="$work/out/${name}-dbgsym_${version}_amd64.deb"
[[ -f $dbgsym ]] || fail "no debug symbols package beside $deb"

# Exactly the expected entries, all root's, the two programs executable and nothing else.
dpkg-deb --fsys-tarfile "$deb" | tar -t | LC_ALL=C sort >"$work/files"
diff -u tests/package/files.txt "$work/files" || fail "the package's files differ from files.txt"
dpkg-deb --fsys-tarfile "$deb" | tar -tv --numeric-owner >"$work/listing"
awk '$2 != "0/0" { print; bad = 1 } END { exit bad }' "$work/listing" \
  || fail "entries not owned by root"
awk '$1 ~ /^-..x/ { print $NF }' "$work/listing" | LC_ALL=C sort >"$work/executables"
printf './usr/bin/%s\n./usr/libexec/%s/kvtool\n' "$name" "$name" | diff -u - "$work/executables" \
  || fail "executable entries"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | LC_ALL=C sort | tr '\n' ' ' >"$work/control_files"
[[ $(cat "$work/control_files") == "./ ./control ./md5sums ./postinst " ]] \
  || fail "control members: $(cat "$work/control_files")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == "$name" ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == amd64 ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ -n $(field Maintainer) && -n $(field Installed-Size) ]] || fail "Maintainer, Installed-Size"
depends="$(field Depends)"
# The libraries the binaries link (found by dpkg-shlibdeps), setcap for the maintainer script,
# and libpcap, which the program loads at run time.
for dependency in libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libssl3 libpcap0.8 \
  libcap2-bin; do
  [[ ", $depends," == *", $dependency"[\ ,]* ]] || fail "Depends lacks $dependency: $depends"
done
[[ $depends != *-dev* ]] || fail "Depends names a development package: $depends"

# The debug symbols of both programs, found by their build ids.
[[ $(dpkg-deb -f "$dbgsym" Package) == "$name-dbgsym" ]] || fail "the debug package's name"
[[ $(dpkg-deb -f "$dbgsym" Depends) == "$name (= $version)" ]] \
  || fail "the debug package's Depends: $(dpkg-deb -f "$dbgsym" Depends)"
dpkg-deb -x "$deb" "$work/unpacked"
dpkg-deb --fsys-tarfile "$dbgsym" | tar -t >"$work/debug_files"
for executable in "usr/bin/$name" "usr/libexec/$name/kvtool"; do
  build_id="$(readelf -n "$work/unpacked/$executable" | sed -n 's/^ *Build ID: *//p')"
  [[ -n $build_id ]] || fail "$executable has no build id"
  grep -qx "./usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" "$work/debug_files" \
    || fail "no debug symbols for $executable (build id $build_id)"
done

# lintian: no error or warning, and no note on hardening either.
lintian --info --display-info "$deb" "$dbgsym" >"$work/lintian" 2>&1 \
  || { cat "$work/lintian"; fail "lintian failed"; }
if grep -E '^[EW]: |^[A-Z]: .*hardening' "$work/lintian"; then
  fail "lintian reports the lines above"
fi

# -- installed
apt_get install --no-install-recommends "$deb" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "apt-get install"; }
installed=1
dpkg --verify "$name" || fail "installed files differ from the package's checksums"
dpkg -L "$name" >"$work/owned"
desktop_exec="$(sed -n 's/^Exec=//p' "/usr/share/applications/$name.desktop")"
[[ $(command -v "$desktop_exec") == "$program" ]] || fail "the menu entry starts '$desktop_exec'"
caps="$(getcap "$program")"
[[ $caps == "$program cap_net_raw=p" ]] \
  || { cat "$work/install.log"; fail "capabilities: '$caps'"; }
# PIE, stack protector, fortified functions, RELRO and immediate binding in both programs.
# Control-flow protection cannot be had on Debian 12 (its C library's start files carry no
# IBT/SHSTK marking), and hardening-check sees stack clash probes only in probing loops.
hardening-check --nocfprotection "$program" "/usr/libexec/$name/kvtool" >"$work/hardening" 2>&1 \
  || { cat "$work/hardening"; fail "hardening-check"; }
for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
  "Read-only relocations" "Immediate binding"; do
  (($(grep -c -E "^ $feature: yes( |$)" "$work/hardening") == 2)) \
    || { cat "$work/hardening"; fail "hardening-check: $feature"; }
done

# -- started: the meter window "main", and the installed resource data folder found
home="$work/home"
mkdir -p "$home"
mkdir -m 0700 "$work/runtime"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
wait_for() {
  local what="$1" tries=600
  shift
  until "$@"; do
    ((--tries > 0)) || fail "timed out waiting for $what"
    sleep 0.1
  done
}
wait_for "Xvfb" test -s "$work/display"
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY

# Started in an empty folder: no resource data folder below the current one can stand in for
# the installed one.
(cd "$home" && exec env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" \
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$work/runtime" NO_COLOR=1 GTK_A11Y=none NO_AT_BRIDGE=1 \
  "$program" >"$work/program.log" 2>&1) &
program_pid=$!
main_window_shown() {
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log"; fail "the program ended"; }
  local window
  for window in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    xprop -id "$window" WM_WINDOW_ROLE 2>/dev/null | grep -q '"main"' && return 0
  done
  return 1
}
wait_for 'the window "main"' main_window_shown
# settings.json is written after the resource data folder was looked for.
wait_for "set-up" test -f "$home/data/com.korvane.dps-meter/settings.json"
if grep -q "Failed to find data directory!" "$work/program.log"; then
  cat "$work/program.log"
  fail "the installed program did not find its resource data folder"
fi
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
[[ $status -eq 0 ]] || { cat "$work/program.log"; fail "the program ended with status $status"; }

# -- purged: no file of the package left, and a folder only where another package owns it
dpkg --purge "$name" >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg --purge"; }
installed=0
if [[ -n $(package_state) && $(package_state) != not-installed ]]; then
  fail "still known to dpkg: $(package_state)"
fi
left=()
while IFS= read -r path; do
  [[ $path == /. ]] && continue
  [[ -e $path || -L $path ]] || continue
  if [[ -d $path && ! -L $path ]] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done <"$work/owned"
compgen -G "/var/lib/dpkg/info/$name.*" >/dev/null && left+=(/var/lib/dpkg/info/"$name".*)
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
echo "package test: $(basename "$deb"), $(stat -c %s "$deb") bytes:" \
  "built, installed, started and purged"
