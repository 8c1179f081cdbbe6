#!/usr/bin/env bash
# imbrix.exe under wine on a virtual display, as a person uses it: a settings file beside the
# program names the folders, Start is clicked, three photos are resized, Esc closes the window.
# The results must be the Linux build's bytes, and the settings file is written back beside
# the program. Then the same with options in the settings file (a HEIC and a PNG taken, a
# smooth filter), the Options dialog opened and left with OK. Called by scripts/test-windows.sh,
# with wine's variables and DISPLAY set.
#   bash scripts/windows-window-smoke.sh BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The first window whose name matches $1, looked for $2 times a fifth of a second apart.
find_window() {
  local found=""
  for _ in $(seq "$2"); do
    found=$(xdotool search --name "$1" 2>/dev/null | head -1) && [[ -n $found ]] && break
    sleep 0.2
  done
  echo "$found"
}

# Starts imbrix.exe with the settings file beside it; sets program and window.
start_window() {
  /usr/lib/wine/wine64 "$work/app/imbrix.exe" </dev/null >/dev/null 2>&1 &
  program=$!
  window=$(find_window '^Imbrix$' 100)
  [[ -n $window ]] || { echo "smoke: no window appeared" >&2; exit 1; }
  sleep 1
  # The About box opens at the first activation; Esc closes it.
  xdotool search --name '^About' >/dev/null 2>&1 && xdotool key Escape && sleep 0.5
  return 0
}

# Clicks Start, at its designed place in the client area, and waits for $2 files in $1.
run_to() {
  xdotool mousemove --window "$window" 333 284 click 1
  for _ in $(seq 150); do
    [[ $(ls "$1" 2>/dev/null | wc -l) -eq $2 ]] && break
    sleep 0.2
  done
  sleep 1
}

# Esc closes the window, which writes the settings file.
close_window() {
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool key --window "$window" Escape
  for _ in $(seq 100); do kill -0 $program 2>/dev/null || break; sleep 0.2; done
  if kill -0 $program 2>/dev/null; then
    echo "smoke: the window did not close" >&2
    kill $program
    exit 1
  fi
}

# The settings file beside the program: source $1, target $2, then the lines of $3.
settings() {
  printf '[DIRECTORIES]\r\nSource=Z:%s\r\nTarget=Z:%s\r\n%s' "$(echo "$1" | tr / '\\')" \
    "$(echo "$2" | tr / '\\')" "$3" >"$work/app/imbrix.ini"
}

mkdir -p "$work/app" "$work/in" "$work/in2"
cp "$build/app/imbrix.exe" "$work/app/"
for i in 1 2 3; do
  convert -size 640x480 "plasma:fractal" -seed $i "ppm:$work/in/photo$i.ppm" 2>/dev/null ||
    convert -size 640x480 "gradient:red-blue" "ppm:$work/in/photo$i.ppm"
  cjpeg -quality 90 -outfile "$work/in/photo$i.jpg" "$work/in/photo$i.ppm"
  rm "$work/in/photo$i.ppm"
done

settings "$work/in" "$work/out" ""
before=$(stat -c %Y "$work/app/imbrix.ini")
start_window
run_to "$work/out" 3
close_window
build/release/cli/imbrix-batch --quiet "$work/in" "$work/linux"
diff -r "$work/linux" "$work/out"
[[ $(stat -c %Y "$work/app/imbrix.ini") -ge $before ]] && grep -q '^Quality=' "$work/app/imbrix.ini" ||
  { echo "smoke: the settings were not written back beside imbrix.exe" >&2; exit 1; }
echo "windows window: 3 results identical to Linux, settings written beside imbrix.exe"

# The Options dialog's choices as the settings file keeps them: a HEIC and a PNG taken beside
# a JPEG, a smooth filter, photos turned upright.
cp "$work/in/photo1.jpg" "$work/in2/"
convert -size 320x240 "gradient:red-blue" "$work/in2/phone.heic"
convert -size 300x200 "plasma:fractal" -seed 4 "$work/in2/shot.png" 2>/dev/null ||
  convert -size 300x200 "gradient:green-yellow" "$work/in2/shot.png"
settings "$work/in2" "$work/out2" \
  $'[OPTIONS]\r\nFilter=lanczos3\r\nFormats=jpeg,heic,png\r\nAutoOrient=1\r\n'
start_window
# Options..., at its place in the bottom row; OK with Enter.
xdotool mousemove --window "$window" 244 284 click 1
options=$(find_window '^Options$' 50)
[[ -n $options ]] || { echo "smoke: the Options dialog did not open" >&2; exit 1; }
xdotool windowactivate --sync "$options" 2>/dev/null || true
xdotool key --window "$options" Return
for _ in $(seq 50); do xdotool search --name '^Options$' >/dev/null 2>&1 || break; sleep 0.2; done
run_to "$work/out2" 3
close_window
build/release/cli/imbrix-batch --quiet --filter lanczos3 --formats jpeg,heic,png --auto-orient \
  "$work/in2" "$work/linux2"
diff -r "$work/linux2" "$work/out2"
grep -q '^Filter=lanczos3' "$work/app/imbrix.ini" ||
  { echo "smoke: the options were not written back" >&2; exit 1; }
echo "windows window: Options dialog opened; a JPEG, a HEIC and a PNG resized as on Linux"
