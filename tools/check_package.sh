#!/usr/bin/env bash
# Checks the .deb of make package as a fresh machine would meet it:
#   tools/check_package.sh build/release/idolguard_*.deb
# - it holds the binary, the resources, the menu entry and the icons at every size;
# - its Depends name the font and the package of every shared library the binary links;
# - unpacked into an empty folder (nothing of this source tree on the way), the binary finds
#   its resources beside itself and draws a screenshot headless.
# Where apt's package lists are present, apt also resolves the package's dependencies against
# an empty system (what installing it on a fresh Debian 12 would fetch).
set -euo pipefail
deb=${1:?usage: tools/check_package.sh PACKAGE.deb}
deb=$(realpath "$deb")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/idolguard ./usr/share/idolguard/config/const.json ./usr/share/idolguard/art/palette.txt \
            ./usr/share/applications/idolguard.desktop; do
  grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done
for size in 16 32 48 64 128 256; do
  grep -q " ./usr/share/icons/hicolor/${size}x${size}/apps/idolguard.png\$" <<<"$contents" ||
    fail "the ${size}x${size} icon is not in the package"
done

depends=$(dpkg-deb --field "$deb" Depends)
# The package names of Depends, one a line (versions and alternatives' markers dropped).
depends_names=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
named() { grep -Fxq "$1" <<<"$depends_names"; }
named fonts-unifont || fail "Depends does not name fonts-unifont: $depends"
dpkg-deb --extract "$deb" "$root/fs"
# The package of each library the binary names itself (not those they pull in), as this
# machine's loader finds it.
owner_of() {
  local path=$1 owner
  for candidate in "$path" "$(realpath "$path")" "/usr$path" "${path#/usr}"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | grep -v '^diversion' | head -n1 | cut -d: -f1) || true
    [ -n "$owner" ] && { echo "$owner"; return; }
  done
}
libraries=$(ldd "$root/fs/usr/bin/idolguard")
for library in $(readelf -d "$root/fs/usr/bin/idolguard" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  path=$(awk -v lib="$library" '$1 == lib && $2 == "=>" {print $3}' <<<"$libraries")
  [ -n "$path" ] || fail "the loader does not find $library"
  owner=$(owner_of "$path")
  [ -n "$owner" ] || fail "no installed package holds $path ($library)"
  named "$owner" || fail "the binary links $library (of $owner), which Depends does not name: $depends"
done

env -u IDOLGUARD_ASSETS "$root/fs/usr/bin/idolguard" --headless --frames 30 --seed 1 \
  --data-dir "$root/data" --screenshot "$root/shot.png" 2>"$root/log" || { cat "$root/log" >&2; fail "the unpacked binary did not run"; }
grep -q "resources: $root/fs/usr/share/idolguard\$" "$root/log" || { cat "$root/log" >&2; fail "the unpacked binary did not use its own resources"; }
file "$root/shot.png" | grep -q "PNG image data, 1280 x 720" || fail "no 1280x720 screenshot from the unpacked binary"

if apt-cache show fonts-unifont >/dev/null 2>&1; then
  : >"$root/empty-status"
  apt-get install --simulate -o Dir::State::status="$root/empty-status" "$deb" >"$root/apt" 2>&1 ||
    { cat "$root/apt" >&2; fail "apt cannot install the package on an empty system"; }
  echo "check_package: apt would install $(grep -c '^Inst ' "$root/apt") packages on an empty system"
fi
echo "check_package: $(basename "$deb") holds what it should and runs from wherever it is unpacked"
