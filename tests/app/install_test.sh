#!/usr/bin/env bash
# `cmake --install` of the build into a scratch prefix gives a desktop program:
# the launcher in bin/, its menu entry, and its icon at every size.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/quorvane" ] || fail "bin/quorvane is missing or not executable"
entry="$prefix/share/applications/com.quorvane.launcher.desktop"
[ -f "$entry" ] || fail "the menu entry is missing"
for line in 'Type=Application' 'Name=Quorvane Launcher' 'Exec=quorvane' 'Icon=quorvane-launcher' 'Categories=Game;' \
            'StartupWMClass=com.quorvane.launcher'; do
  grep -qxF "$line" "$entry" || fail "the menu entry lacks '$line'"
done
grep -q '^Comment=.*Minecraft' "$entry" || fail "the menu entry has no French comment"
for size in 16 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/quorvane-launcher.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  # The PNG header's width and height.
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/quorvane-launcher.svg" ] || fail "no scalable icon"
echo "installed tree:"
(cd "$prefix" && find . -type f | sort)
