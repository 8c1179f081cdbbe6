#!/usr/bin/env bash
# Renders the screenshots in docs/windows/ with the Windows build under wine, on a virtual
# display. Needs build/windows-x64 (bash scripts/test-windows.sh).
#   bash scripts/screenshots-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset windows-x64 --target make-screenshots >/dev/null
bash bench/corpus.sh >/dev/null
photos=$(mktemp -d)
display=:$((70 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb; rm -rf "$photos"' EXIT
cp bench/corpus/p12-0[1-3]-*.jpg "$photos/"
mkdir -p docs/windows
export DISPLAY=$display WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  WINEPREFIX=$HOME/.cache/imbrix-windows/wine-prefix
/usr/lib/wine/wine64 build/windows-x64/tests/app/make-screenshots.exe "Z:$PWD/docs/windows" \
  "Z:$photos" </dev/null >/dev/null 2>&1
