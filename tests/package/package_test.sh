#!/usr/bin/env bash
# Builds the Debian package from a build tree and has Debian's own checker, lintian, look at it:
# any error or warning fails. Then unpacks it, checks that its files land where the desktop looks
# for them, that it depends on what the program needs and recommends what it can do without, then
# starts the unpacked program under a private Xvfb, waits for the launcher window and closes it
# like a window manager would: the program must end with status 0.
#   package_test.sh CPACK BUILD_DIR VERSION CLOSE_WINDOW
set -euo pipefail
cpack=$1 build=$2 version=$3 close_window=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/chirarin-package.XXXXXX")
xvfb='' app=''
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The package, written into the scratch directory so that parallel runs do not meet.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# No configuration file of the user's or the machine's may hide a tag.
lintian --no-cfg --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian found errors or warnings"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = chirarin ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is '$(field Architecture)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer is '$(field Maintainer)'"

dpkg -x "$deb" "$work/root"
root=$work/root

# Nothing outside /usr, and the files where the desktop expects them.
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -Ev '^\./(usr(/.*)?)?$' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
program=$root/usr/bin/chirarin
[ -x "$program" ] || fail "no usr/bin/chirarin"
shopt -s nullglob
desktops=("$root"/usr/share/applications/*.desktop)
icons=("$root"/usr/share/icons/hicolor/*/apps/*)
metainfos=("$root"/usr/share/metainfo/*.xml)
shopt -u nullglob
[ ${#desktops[@]} -eq 1 ] || fail "expected one usr/share/applications/*.desktop: ${desktops[*]}"
[ ${#icons[@]} -ge 1 ] || fail "no usr/share/icons/hicolor/*/apps/*"
[ ${#metainfos[@]} -eq 1 ] || fail "expected one usr/share/metainfo/*.xml: ${metainfos[*]}"

# The desktop entry starts the installed program and names an installed icon; the metainfo
# names the desktop entry.
desktop=${desktops[0]}
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | head -n 1)
[ "${exec_line%% *}" = chirarin ] || [ "${exec_line%% *}" = /usr/bin/chirarin ] ||
  fail "the desktop entry runs '$exec_line'"
icon=$(sed -n 's/^Icon=//p' "$desktop" | head -n 1)
found_icon=''
for i in "${icons[@]}"; do
  [ "$(basename "${i%.*}")" = "$icon" ] && found_icon=$i
done
[ -n "$found_icon" ] || fail "the desktop entry's icon '$icon' is not among the installed icons"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "${metainfos[0]}" ||
  fail "the metainfo does not name $(basename "$desktop")"

# Depends: the package of each library the program links, the Qt 6 runtime, the X11 platform
# plugin and the Japanese face of the forms.
owner_of() {  # the package that holds a library, under any of the names merged /usr gives it
  local path
  for path in "$1" "/usr$1" "${1#/usr}" "$(readlink -f "$1")"; do
    dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1 | grep . && return 0
  done
  return 1
}
depends=$(field Depends)
needs=(libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins fonts-ipafont-gothic)
for lib in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  path=$(ldd "$program" | awk -v lib="$lib" '$1 == lib && $2 == "=>" {print $3}')
  [ -n "$path" ] || fail "$lib, which the program links, is not found"
  needs+=("$(owner_of "$path")") || fail "no package holds $path"
done
names() { [[ ", $1," =~ ,\ "$2"[\ ,] ]]; }  # whether a list of packages names one
for p in "${needs[@]}"; do
  names "$depends" "$p" || fail "Depends does not name $p: $depends"
done
# The alert sound's library and the Wayland platform plugin: the program works without either.
for p in libcanberra0 qt6-wayland; do
  names "$(field Recommends)" "$p" || fail "Recommends does not name $p: $(field Recommends)"
  ! names "$depends" "$p" || fail "Depends names $p, which the program can do without"
done

# The unpacked program brings up its launcher and closes cleanly.
exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not report its display"
export DISPLAY=:$(head -n 1 "$work/display") LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS

"$program" >"$work/app.log" 2>&1 &
app=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^ちらりん$' | head -n 1) ||
  { cat "$work/app.log"; fail "no launcher window named ちらりん was mapped"; }
xprop -id "$window" _NET_WM_NAME | grep -qx '_NET_WM_NAME(UTF8_STRING) = "ちらりん"' ||
  fail "the launcher's _NET_WM_NAME is $(xprop -id "$window" _NET_WM_NAME)"
"$close_window" "$window"
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && { cat "$work/app.log"; fail "still running 10 s after the close"; }
status=0
wait "$app" || status=$?
app=''
[ "$status" -eq 0 ] || { cat "$work/app.log"; fail "exit status $status after the close"; }
echo "launcher window $window shown and closed, exit status 0"
