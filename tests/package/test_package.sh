#!/usr/bin/env bash
# Makes the kassora and kassora-backoffice packages with cpack from a build
# tree, checks their files and dependencies, unpacks kassora into a throwaway
# root and starts it there under Xvfb until the sign-in screen shows.
# Usage: test_package.sh CPACK BUILD_DIR
set -euo pipefail
cpack=$1
build=$2

work=$(mktemp -d)
group=
backoffice=
cleanup() {
  if [ -n "$backoffice" ]; then
    kill "$backoffice" 2>/dev/null || true
    wait "$backoffice" 2>/dev/null || true
  fi
  if [ -n "$group" ]; then
    kill -TERM -- "-$group" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 -- "-$group" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$group" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Every file of a package (no folders), one path a line.
files_of() {
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sort
}

# The version at which an installed package provides the virtual package $1
# ("0" when it provides it without a version); empty when none does.
provided_version() {
  dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' 2>/dev/null | awk -F'|' -v want="$1" '
    $1 ~ /^ii/ {
      n = split($2, provides, ",")
      for (i = 1; i <= n; i++) {
        p = provides[i]; gsub(/^ +| +$/, "", p)
        name = p; sub(/ .*/, "", name)
        if (name != want) continue
        version = "0"
        if (match(p, /\(= *[^)]*\)/)) { version = substr(p, RSTART, RLENGTH); gsub(/[()= ]/, "", version) }
        print version; exit
      }
    }'
}

# Each comma-separated group of a Depends field is met by an installed
# package (any alternative, version relation included).
check_met() {
  local field=$1 group alt name relation installed met
  local -a groups alts
  IFS=',' read -ra groups <<<"$field"
  for group in "${groups[@]}"; do
    met=
    IFS='|' read -ra alts <<<"$group"
    for alt in "${alts[@]}"; do
      name=$(sed 's/(.*//; s/[[:space:]]//g' <<<"$alt")
      relation=$(sed -n 's/.*(\(.*\)).*/\1/p' <<<"$alt")
      installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' "$name" 2>/dev/null | awk '$1 == "ii" { print $2; exit }')
      # A virtual package (qt6-websockets-abi …) is met by one that provides it, at the version it provides.
      [ -n "$installed" ] || installed=$(provided_version "$name")
      [ -n "$installed" ] || continue
      if [ -z "$relation" ] || dpkg --compare-versions "$installed" ${relation% *} "${relation#* }"; then
        met=1
        break
      fi
    done
    [ -n "$met" ] || fail "dependency not met on this machine: $group"
  done
}

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
app_deb=$(echo "$work"/out/kassora_*.deb)
backoffice_deb=$(echo "$work"/out/kassora-backoffice_*.deb)
[ -f "$app_deb" ] || fail "no kassora package: $(ls "$work/out")"
[ -f "$backoffice_deb" ] || fail "no kassora-backoffice package: $(ls "$work/out")"

private_lib=./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/kassora/libApp.so
print_lib=${private_lib%/*}/libkassora_print.so
expected_app="./usr/bin/kassora
$private_lib
$print_lib
./usr/share/applications/app.kassora.Kassora.desktop
./usr/share/doc/kassora/changelog.Debian.gz
./usr/share/doc/kassora/copyright
./usr/share/icons/hicolor/scalable/apps/app.kassora.Kassora.svg
./usr/share/lintian/overrides/kassora
./usr/share/man/man1/kassora.1.gz
./usr/share/metainfo/app.kassora.Kassora.metainfo.xml"
[ "$(files_of "$app_deb")" = "$expected_app" ] ||
  fail "kassora files differ:"$'\n'"$(diff <(echo "$expected_app") <(files_of "$app_deb"))"
expected_backoffice="./usr/bin/kassora-backoffice
./usr/share/doc/kassora-backoffice/README.md
./usr/share/doc/kassora-backoffice/changelog.Debian.gz
./usr/share/doc/kassora-backoffice/copyright
./usr/share/lintian/overrides/kassora-backoffice
./usr/share/man/man1/kassora-backoffice.1.gz"
[ "$(files_of "$backoffice_deb")" = "$expected_backoffice" ] ||
  fail "kassora-backoffice files differ:"$'\n'"$(diff <(echo "$expected_backoffice") <(files_of "$backoffice_deb"))"

[ "$(dpkg-deb -f "$app_deb" Package)" = kassora ] || fail "kassora package name"
[ "$(dpkg-deb -f "$backoffice_deb" Package)" = kassora-backoffice ] || fail "kassora-backoffice package name"

# Linked libraries (dpkg-shlibdeps) and what Qt loads at run time (by hand).
app_depends=$(dpkg-deb -f "$app_deb" Depends)
for needed in libqt6quick6 libqt6keychain1 libcups2 libqcoro6core0 libqt6sql6-sqlite qt6-qpa-plugins libssl3 \
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qt5compat-graphicaleffects \
  fonts-material-design-icons-iconfont fonts-urw-base35; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$app_depends" || fail "kassora does not depend on $needed: $app_depends"
done
backoffice_depends=$(dpkg-deb -f "$backoffice_deb" Depends)
for needed in libqt6httpserver6 libqt6sql6-sqlite; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$backoffice_depends" ||
    fail "kassora-backoffice does not depend on $needed: $backoffice_depends"
done
! grep -Eq "libqt6quick6|kassora" <<<"$backoffice_depends" || fail "kassora-backoffice depends on the terminal: $backoffice_depends"
check_met "$app_depends"
check_met "$backoffice_depends"

# Debian's checks: no error, no warning, and every hardening flag in place.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps installs it)"
lintian --fail-on error,warning --info --tag-display-limit 0 "$app_deb" "$backoffice_deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian"; }
! grep -E '^I: .*hardening-' "$work/lintian.log" || fail "lintian: hardening"

root="$work/root"
dpkg-deb -x "$app_deb" "$root"
dpkg-deb -x "$backoffice_deb" "$root"
desktop-file-validate "$root/usr/share/applications/app.kassora.Kassora.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/app.kassora.Kassora.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "AppStream metainfo"; }

# The unpacked back office serves its demo data (SQLite through its plug-in).
"$root/usr/bin/kassora-backoffice" --demo --port 0 --db "$work/backoffice.db" >"$work/backoffice.log" 2>&1 &
backoffice=$!
url=
for _ in $(seq 1 100); do
  url=$(sed -n 's/^Kassora back office listening on \(.*\)$/\1/p' "$work/backoffice.log")
  [ -n "$url" ] && break
  kill -0 "$backoffice" 2>/dev/null || break
  sleep 0.1
done
[ -n "$url" ] || { cat "$work/backoffice.log" >&2; fail "the unpacked kassora-backoffice did not start"; }

# The unpacked program on a virtual display, pointed at that server, with a
# fresh profile and nothing that could lead it to the build tree.
mkdir -p "$work/home" "$work/run" "$work/tmp"
chmod 700 "$work/run"
setsid env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH -u QML_IMPORT_PATH -u QML2_IMPORT_PATH -u QT_MESSAGE_PATTERN \
  -u DISPLAY -u WAYLAND_DISPLAY \
  HOME="$work/home" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  KASSORA_API_BASE_URL="$url" QT_QPA_PLATFORM=xcb \
  QT_LOGGING_RULES="kassora.screens.debug=true" \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  sh -c 'echo $$ >"$1"; exec "$2"' sh "$work/app.pid" "$root/usr/bin/kassora" >"$work/app.log" 2>&1 &
group=$!

shown=
for _ in $(seq 1 600); do
  grep -q '^kassora.screens: login$' "$work/app.log" && { shown=1; break; }
  kill -0 "$group" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || { cat "$work/app.log" >&2; fail "the installed kassora did not show the sign-in screen"; }
grep -q '^kassora.screens: splash$' "$work/app.log" || fail "no splash screen before the sign-in"

# The App library in use is the unpacked one.
app_pid=$(cat "$work/app.pid")
grep -q " $root${private_lib#.}$" "/proc/$app_pid/maps" ||
  fail "the App library was not loaded from the package: $(grep libApp "/proc/$app_pid/maps" | head -n 1)"

# Printing is loaded on the first print, from the package too, not at start.
! grep -q "libcups" "/proc/$app_pid/maps" || fail "CUPS was loaded at start"
readelf -d "$root${print_lib#.}" | grep -q 'RUNPATH.*\[\$ORIGIN\]' ||
  fail "the print library does not find App beside it: $(readelf -d "$root${print_lib#.}" | grep -i path)"

echo "kassora and kassora-backoffice packages: files, dependencies and start-up checked"
