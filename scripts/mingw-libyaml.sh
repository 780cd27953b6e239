#!/usr/bin/env bash
# Builds libyaml as a static library for 64-bit Windows with MinGW-w64, from
# Debian's source package, and installs it under the given prefix.
#   scripts/mingw-libyaml.sh PREFIX
set -euo pipefail
prefix=$(realpath -m "$1")
[ -f "$prefix/include/yaml.h" ] && exit 0
echo "==> building libyaml for Windows from Debian's source package ($1)" >&2

here=$(cd "$(dirname "$0")/.." && pwd)
work="$prefix.src"
rm -rf "$work"
mkdir -p "$work"

# apt-get source needs a deb-src entry: made from the machine's own entries
# of its distribution's archive, in whichever form they are.
if ! apt-get source --download-only --print-uris libyaml >/dev/null 2>&1; then
  made=$("$here/scripts/deb-src-entry.sh")
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
  parts=
  eval "$(apt-config shell parts Dir::Etc::sourceparts/d)"
  entry=${parts%/}/zv-deb-src.sources
  echo "Adding $entry (a deb-src entry made from the machine's apt sources), then apt-get update" >&2
  printf '%s\n' "$made" | "${sudo[@]}" tee "$entry" >/dev/null
  "${sudo[@]}" apt-get update -q >/dev/null
fi
(cd "$work" && apt-get source --download-only libyaml >/dev/null 2>&1)
tar -xzf "$work"/libyaml_*.orig.tar.gz -C "$work"
srcdir=$(find "$work" -maxdepth 1 -type d -name 'libyaml-*' | head -n 1)

cmake -S "$srcdir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null
cmake --install "$work/build" >/dev/null
