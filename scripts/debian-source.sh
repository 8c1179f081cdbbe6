#!/usr/bin/env bash
# Unpacks the Debian source package $1 into folder $2 (replacing it), adding a deb-src entry
# for Debian's archive when the machine has none.
#   bash scripts/debian-source.sh libjpeg-turbo build/fuzz/ljt-src
set -euo pipefail
package=$1 target=$2
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
    $sudo tee /etc/apt/sources.list.d/imbrix-deb-src.sources >/dev/null
  $sudo apt-get update -qq
fi
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
(cd "$download" && apt-get source -qq "$package" >/dev/null 2>&1)
rm -rf "$target"
mkdir -p "$(dirname "$target")"
mv "$download"/"$package"-*/ "$target"
