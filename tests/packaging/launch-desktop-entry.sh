#!/usr/bin/env bash
# The desktop entry launched as a desktop launches it (gio launch), twice, with photos whose
# paths hold blanks and non-ASCII characters: one window, which resizes exactly those photos.
# Arguments: the built window and the built desktop entry.
set -euo pipefail
imbrix=$1
entry=$2
work=$(mktemp -d)
xvfb=
cleanup() {
  pkill -f "^$work/bin/imbrix" 2>/dev/null || true
  [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
photos="$work/my photos/été 2024"
mkdir -p "$work/bin" "$photos" "$work/out" "$work/runtime" "$work/applications"
chmod 700 "$work/runtime"
cp "$imbrix" "$work/bin/imbrix"
# Settings beside the program: the results' folder, replaced without asking.
printf '[DIRECTORIES]\r\nTarget=%s\r\n[PROCESS]\r\nAutoreplace=1\r\n' "$work/out" >"$work/bin/imbrix.ini"
for name in "a b.jpg" "ü ñ.jpg" "c.jpg" "not chosen.jpg"; do
  convert -size 64x48 plasma:fractal -seed 1 "$photos/$name"
done
sed -e "s|^Exec=imbrix|Exec=$work/bin/imbrix|" -e "s|^TryExec=imbrix|TryExec=$work/bin/imbrix|" \
  "$entry" >"$work/applications/imbrix.desktop"

display=:$((RANDOM % 400 + 500))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display XDG_RUNTIME_DIR=$work/runtime
unset QT_QPA_PLATFORM WAYLAND_DISPLAY  # the window on this display, as a desktop would show it
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

gio launch "$work/applications/imbrix.desktop" "$photos/a b.jpg" "$photos/ü ñ.jpg"
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Imbrix$' | head -1)
[[ -n $window ]] || { echo "FAIL: no window" >&2; exit 1; }
gio launch "$work/applications/imbrix.desktop" "$photos/c.jpg"  # handed to the open window
sleep 1
windows=$(xdotool search --onlyvisible --name '^Imbrix$' | wc -l)
((windows == 1)) || { echo "FAIL: $windows windows" >&2; exit 1; }
# Start is the window's first control; the run ends with its summary.
xdotool windowfocus --sync "$window" key Return
for _ in $(seq 300); do
  (($(find "$work/out" -type f | wc -l) >= 3)) && break
  sleep 0.1
done
sleep 1
written=$(cd "$work/out" && find . -type f | sort)
expected=$(printf './a b.jpg\n./c.jpg\n./ü ñ.jpg')
if [[ $written != "$expected" ]]; then
  echo "FAIL: written" >&2
  echo "$written" >&2
  exit 1
fi
echo "one window resized exactly the three photos launched"
