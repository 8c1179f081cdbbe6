#!/usr/bin/env bash
# Builds jpegli, the second JPEG encoder, with the part of highway it needs, for Linux and for
# the Windows triples named as arguments: once per machine into
# ~/.cache/imbrix-windows/<triple>/jpegli, keyed by the sources and this recipe
# (scripts/jpegli/CMakeLists.txt). Debian 12 packages neither; Debian 13's source suite holds
# both: the jpeg-xl 0.11.2 source's original tarball (lib/jpegli) and highway 1.2.0's. Their
# Sources index is read into a folder of its own, without touching the machine's apt sources,
# and each tarball is checked against the SHA-256 that the signed index gives for it.
#   bash scripts/jpegli.sh [x86_64-w64-mingw32 i686-w64-mingw32]
set -euo pipefail
cd "$(dirname "$0")/.."
cache=$HOME/.cache/imbrix-windows
mirror=http://deb.debian.org/debian
recipe=$(sha256sum scripts/jpegli/CMakeLists.txt | cut -c1-16)

# Debian 13's source index, fetched again after a day.
apt=$cache/apt-trixie
options=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User="$(id -un)"
  -o Debug::NoLocking=true)
origOf() {  # package -> "directory file sha256" of its original tarball
  apt-cache "${options[@]}" showsrc "$1" | awk -v p="$1" '
    /^Package:/ { take = ($2 == p) }
    take && /^Directory:/ { dir = $2 }
    take && /^Checksums-Sha256:/ { sums = 1; next }
    take && sums && /^ / { if ($3 ~ /\.orig\.tar\./) { file = $3; sum = $1 } next }
    { sums = 0 }
    take && /^$/ && file { print dir, file, sum; exit }
    END { if (take && file) print dir, file, sum }' | head -1
}
fetchIndex() {
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" \
    >"$apt/sources.list"
  apt-get "${options[@]}" -qq update >/dev/null
}
source=$cache/src
sourcesKey() { cat "$source/jpeg-xl/.orig" "$source/highway/.orig" 2>/dev/null | tr '\n' ' ' || true; }
unpack() {  # package folder
  local package=$1 folder=$2 dir file sum
  read -r dir file sum < <(origOf "$package")
  [[ -n ${file:-} ]] || { echo "jpegli: no $package source in Debian 13's index" >&2; exit 1; }
  [[ $(cat "$source/$folder/.orig" 2>/dev/null) == "$file" ]] && return
  local download
  download=$(mktemp -d)
  /usr/lib/apt/apt-helper -o APT::Sandbox::User="$(id -un)" download-file "$mirror/$dir/$file" "$download/$file" "SHA256:$sum" \
    >/dev/null
  rm -rf "${source:?}/$folder"
  mkdir -p "$source/$folder"
  tar -xf "$download/$file" -C "$source/$folder" --strip-components=1
  rm -rf "$download"
  echo "$file" >"$source/$folder/.orig"
}

targets=("$(gcc -dumpmachine)" "$@")
needed=()
for triple in "${targets[@]}"; do
  key="$(sourcesKey)$recipe"
  [[ -f $source/jpeg-xl/.orig && -f $source/highway/.orig &&
    $(cat "$cache/$triple/jpegli/.version" 2>/dev/null) == "$key" ]] || needed+=("$triple")
done
((${#needed[@]})) || exit 0

if [[ ! -f $apt/sources.list || -n $(find "$apt/lists" -maxdepth 0 -mmin +1440) ]]; then
  fetchIndex
fi
unpack jpeg-xl jpeg-xl
unpack highway highway
key="$(sourcesKey)$recipe"
for triple in "${needed[@]}"; do
  prefix=$cache/$triple/jpegli
  [[ $(cat "$prefix/.version" 2>/dev/null) == "$key" ]] && continue
  build=$cache/build/$triple-jpegli
  rm -rf "$build" "$prefix"
  args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
    -DJPEGLI_SOURCE="$source/jpeg-xl" -DHWY_SOURCE="$source/highway")
  if [[ $triple == *-mingw32 ]]; then
    args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$triple.cmake"
      -DJPEG_INCLUDE="$cache/$triple/include")
  fi
  cmake -S scripts/jpegli -B "$build" -G Ninja "${args[@]}" -Wno-dev >/dev/null
  cmake --build "$build" --target install >/dev/null
  echo "$key" >"$prefix/.version"
done
echo "jpegli in $cache/{$(IFS=,; echo "${targets[*]}")}/jpegli"
