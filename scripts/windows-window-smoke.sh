#!/usr/bin/env bash
# imbrix.exe under wine on a virtual display, as a person uses it: a settings file beside the
# program names the folders, Start is clicked, three photos are resized, Esc closes the window.
# The results must be the Linux build's bytes, and the settings file is written back beside
# the program. Called by scripts/test-windows.sh, with wine's variables and DISPLAY set.
#   bash scripts/windows-window-smoke.sh BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/app" "$work/in"
cp "$build/app/imbrix.exe" "$work/app/"
for i in 1 2 3; do
  convert -size 640x480 "plasma:fractal" -seed $i "ppm:$work/in/photo$i.ppm" 2>/dev/null ||
    convert -size 640x480 "gradient:red-blue" "ppm:$work/in/photo$i.ppm"
  cjpeg -quality 90 -outfile "$work/in/photo$i.jpg" "$work/in/photo$i.ppm"
  rm "$work/in/photo$i.ppm"
done
printf '[DIRECTORIES]\r\nSource=Z:%s\r\nTarget=Z:%s\r\n' \
  "$(echo "$work/in" | tr / '\\')" "$(echo "$work/out" | tr / '\\')" >"$work/app/imbrix.ini"
before=$(stat -c %Y "$work/app/imbrix.ini")

/usr/lib/wine/wine64 "$work/app/imbrix.exe" </dev/null >/dev/null 2>&1 &
program=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Imbrix$' 2>/dev/null | head -1) && [[ -n $window ]] && break
  sleep 0.2
done
[[ -n $window ]] || { echo "smoke: no window appeared" >&2; exit 1; }
sleep 1
# The About box opens at the first activation; Esc closes it.
xdotool search --name '^About' >/dev/null 2>&1 && xdotool key Escape && sleep 0.5
# Start, at its designed place in the window's client area.
xdotool mousemove --window "$window" 333 284 click 1
for _ in $(seq 150); do
  [[ $(ls "$work/out" 2>/dev/null | wc -l) -eq 3 ]] && break
  sleep 0.2
done
sleep 1
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --window "$window" Escape
for _ in $(seq 100); do kill -0 $program 2>/dev/null || break; sleep 0.2; done
if kill -0 $program 2>/dev/null; then
  echo "smoke: the window did not close" >&2
  kill $program
  exit 1
fi

build/release/cli/imbrix-batch --quiet "$work/in" "$work/linux"
diff -r "$work/linux" "$work/out"
[[ $(stat -c %Y "$work/app/imbrix.ini") -ge $before ]] && grep -q '^Quality=' "$work/app/imbrix.ini" ||
  { echo "smoke: the settings were not written back beside imbrix.exe" >&2; exit 1; }
echo "windows window: 3 results identical to Linux, settings written beside imbrix.exe"
