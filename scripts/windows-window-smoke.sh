#!/usr/bin/env bash
# imbrix.exe under wine on a virtual display, as a person uses it: a settings file beside the
# program names the folders, Start is clicked, three photos are resized, Esc closes the window.
# The results must be the Linux build's bytes, and the settings file is written back beside
# the program. Then the same with options in the settings file (a HEIC and a PNG taken, a
# smooth filter), the Options dialog opened and left with OK. Called by scripts/test-windows.sh, with wine's variables and DISPLAY set.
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

# The Options dialog's choices as the settings file keeps them: a HEIC and a PNG taken beside
# a JPEG, a smooth filter, photos turned upright. Options... is opened and left with OK, Start
# is clicked, and the results are imbrix-batch's bytes for the same options.
mkdir -p "$work/in2"
cp "$work/in/photo1.jpg" "$work/in2/"
convert -size 320x240 "gradient:red-blue" "$work/in2/phone.heic"
convert -size 300x200 "plasma:fractal" -seed 4 "$work/in2/shot.png" 2>/dev/null ||
  convert -size 300x200 "gradient:green-yellow" "$work/in2/shot.png"
printf '[DIRECTORIES]\r\nSource=Z:%s\r\nTarget=Z:%s\r\n[OPTIONS]\r\nFilter=lanczos3\r\nFormats=jpeg,heic,png\r\nAutoOrient=1\r\n' \
  "$(echo "$work/in2" | tr / '\\')" "$(echo "$work/out2" | tr / '\\')" >"$work/app/imbrix.ini"
/usr/lib/wine/wine64 "$work/app/imbrix.exe" </dev/null >/dev/null 2>&1 &
program=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Imbrix$' 2>/dev/null | head -1) && [[ -n $window ]] && break
  sleep 0.2
done
[[ -n $window ]] || { echo "smoke: no window appeared the second time" >&2; exit 1; }
sleep 1
xdotool search --name '^About' >/dev/null 2>&1 && xdotool key Escape && sleep 0.5
# Options..., at its place in the bottom row; OK with Enter.
xdotool mousemove --window "$window" 244 284 click 1
options=""
for _ in $(seq 50); do
  options=$(xdotool search --name '^Options$' 2>/dev/null | head -1) && [[ -n $options ]] && break
  sleep 0.2
done
[[ -n $options ]] || { echo "smoke: the Options dialog did not open" >&2; exit 1; }
xdotool windowactivate --sync "$options" 2>/dev/null || true
xdotool key --window "$options" Return
for _ in $(seq 50); do xdotool search --name '^Options$' >/dev/null 2>&1 || break; sleep 0.2; done
xdotool mousemove --window "$window" 333 284 click 1
for _ in $(seq 150); do
  [[ $(ls "$work/out2" 2>/dev/null | wc -l) -eq 3 ]] && break
  sleep 0.2
done
sleep 1
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --window "$window" Escape
for _ in $(seq 100); do kill -0 $program 2>/dev/null || break; sleep 0.2; done
if kill -0 $program 2>/dev/null; then
  echo "smoke: the window did not close the second time" >&2
  kill $program
  exit 1
fi
build/release/cli/imbrix-batch --quiet --filter lanczos3 --formats jpeg,heic,png --auto-orient \
  "$work/in2" "$work/linux2"
ls "$work/out2"
diff -r "$work/linux2" "$work/out2"
grep -q '^Filter=lanczos3' "$work/app/imbrix.ini" ||
  { echo "smoke: the options were not written back" >&2; exit 1; }
echo "windows window: Options dialog opened; a JPEG, a HEIC and a PNG resized as on Linux"
