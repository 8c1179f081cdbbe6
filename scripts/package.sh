#!/usr/bin/env bash
# Builds the Debian package build/release/imbrix_<version>_amd64.deb and prints its path; with
# --install, installs it too (through sudo when not run as root).
#   bash scripts/package.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh dpkg-dev  # dpkg-shlibdeps: the package's dependencies
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix imbrix-batch >/dev/null
(cd build/release && cpack -G DEB >/dev/null)
ls "$PWD"/build/release/imbrix_*_amd64.deb
if [[ ${1:-} == --install ]]; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get install -y -q "$PWD"/build/release/imbrix_*_amd64.deb >/dev/null
fi
