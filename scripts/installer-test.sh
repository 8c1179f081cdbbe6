#!/usr/bin/env bash
# The Windows installer under wine, as a user without administrator rights runs it: the silent
# install, its files, Start-menu entry, Send To shortcut, Explorer verbs and entry in the list
# of programs; the verb's command started for two photos whose paths hold blanks, which gives
# one window; the settings in %APPDATA%\Imbrix; then the silent uninstall, which leaves nothing of
# ours but the settings, and with /REMOVESETTINGS not those either. Runs in scripts/test-windows.sh
# (its wine prefix and display): bash scripts/installer-test.sh INSTALLER
set -euo pipefail
installer=$1
wine=/usr/lib/wine/wine64
fail() { echo "installer test: $*" >&2; exit 1; }
windows() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
unix() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
key() { "$wine" reg query "$1" >/dev/null 2>&1; }

profile=$(unix "$("$wine" cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')")
[[ -d $profile ]] || fail "no user profile in the wine prefix"
local_programs="$profile/AppData/Local/Programs/Imbrix"
roaming="$profile/AppData/Roaming"
verbs=('HKCU\Software\Classes\SystemFileAssociations\image\shell\Imbrix.Resize'
  'HKCU\Software\Classes\SystemFileAssociations\.heic\shell\Imbrix.Resize'
  'HKCU\Software\Classes\SystemFileAssociations\.avif\shell\Imbrix.Resize'
  'HKCU\Software\Classes\SystemFileAssociations\.webp\shell\Imbrix.Resize'
  'HKCU\Software\Classes\Directory\shell\Imbrix.Resize')
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Imbrix'
shortcuts=("$roaming/Microsoft/Windows/SendTo/Imbrix.lnk"
  "$roaming/Microsoft/Windows/Start Menu/Programs/Imbrix.lnk")

install() {
  "$wine" "$installer" /S
  for file in imbrix.exe imbrix-batch.exe guide.html README.txt imbrix.installed uninstall.exe; do
    [[ -f $local_programs/$file ]] || fail "no $file in $local_programs"
  done
  for shortcut in "${shortcuts[@]}"; do [[ -f $shortcut ]] || fail "no $shortcut"; done
  for verb in "${verbs[@]}"; do
    "$wine" reg query "$verb\\command" 2>/dev/null | tr -d '\r' |
      grep -q 'Imbrix\\imbrix.exe" "%1"' || fail "no verb $verb"
  done
  "$wine" reg query "$uninstall_key" 2>/dev/null | tr -d '\r' >"$work/entry"
  for value in DisplayName DisplayVersion Publisher DisplayIcon EstimatedSize UninstallString \
    QuietUninstallString; do
    grep -q "^ *$value " "$work/entry" || fail "the uninstall entry has no $value"
  done
}
# The uninstaller copies itself away and ends at once; its copy removes the folder.
uninstall() {
  "$wine" "$local_programs/uninstall.exe" /CurrentUser /S "$@"
  for _ in $(seq 300); do [[ -e $local_programs ]] || break; sleep 0.1; done
  [[ ! -e $local_programs ]] || fail "the uninstall left $local_programs"
  for shortcut in "${shortcuts[@]}"; do [[ ! -e $shortcut ]] || fail "the uninstall left $shortcut"; done
  for left in "${verbs[@]}" "$uninstall_key" 'HKCU\Software\Imbrix'; do
    ! key "$left" || fail "the uninstall left $left"
  done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$roaming/Imbrix"  # a settings file of an earlier run is no proof of this one
install
echo "installed: files, shortcuts, verbs and the uninstall entry in place"

# The verb for two photos: two starts, one window, which runs exactly those two to the bytes
# the Linux build makes of them, and keeps its settings in %APPDATA%.
mkdir -p "$work/my photos" "$roaming/Imbrix"
for name in "a b.jpg" "c d.jpg" "not chosen.jpg"; do
  convert -size 64x48 plasma:fractal -seed 3 "$work/my photos/$name"
done
printf '[DIRECTORIES]\r\nTarget=%s\r\n[PROCESS]\r\nAutoreplace=1\r\n' "$(windows "$work/out")" \
  >"$roaming/Imbrix/imbrix.ini"
command=$("$wine" reg query "${verbs[0]}\\command" | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
program=$(sed 's/^"\([^"]*\)".*/\1/' <<<"$command")
"$wine" "$program" "$(windows "$work/my photos/a b.jpg")" &
first=$!
for _ in $(seq 200); do
  xdotool search --onlyvisible --name '^About' >/dev/null 2>&1 && break
  sleep 0.1
done
"$wine" "$program" "$(windows "$work/my photos/c d.jpg")" # handed over: ends at once
sleep 1
windows=$(xdotool search --onlyvisible --name '^Imbrix$' 2>/dev/null | wc -l)
((windows == 1)) || fail "$windows windows for two photos"
kill -0 "$first" 2>/dev/null || fail "the window ended"
window=$(xdotool search --onlyvisible --name '^Imbrix$' | head -1)
about=$(xdotool search --onlyvisible --name '^About' | head -1)
[[ -z $about ]] || xdotool windowfocus --sync "$about" key Return  # the first start's About box
sleep 1
xdotool windowfocus --sync "$window" key Return  # Start, the window's first control
for _ in $(seq 300); do
  (($(find "$work/out" -type f 2>/dev/null | wc -l) >= 2)) && break
  sleep 0.1
done
sleep 1
[[ $(cd "$work/out" && ls | sort | tr '\n' '|') == "a b.jpg|c d.jpg|" ]] ||
  fail "the window wrote $(ls "$work/out" 2>/dev/null | tr '\n' ' ')"
linux=${IMBRIX_LINUX_BATCH:-build/release/cli/imbrix-batch}
if [[ -x $linux ]]; then
  mkdir -p "$work/linux-in"
  cp "$work/my photos/a b.jpg" "$work/my photos/c d.jpg" "$work/linux-in/"
  "$linux" --quiet "$work/linux-in" "$work/linux" >/dev/null 2>&1
  for name in "a b.jpg" "c d.jpg"; do
    cmp -s "$work/out/$name" "$work/linux/$name" || fail "$name is not the Linux build's bytes"
  done
fi
xdotool windowfocus --sync "$window" key Escape  # Close
for _ in $(seq 100); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
kill "$first" 2>/dev/null || true
[[ ! -e $local_programs/imbrix.ini ]] || fail "settings beside the installed program"
grep -q "my photos" "$roaming/Imbrix/imbrix.ini" || fail "the settings in %APPDATA%\\Imbrix do not hold the photos' folder"
echo "one window for the two photos, their results the Linux bytes; its settings in %APPDATA%\\Imbrix"

uninstall
[[ -f $roaming/Imbrix/imbrix.ini ]] || fail "the silent uninstall removed the user's settings"
install
uninstall /REMOVESETTINGS
[[ ! -e $roaming/Imbrix ]] || fail "/REMOVESETTINGS left $roaming/Imbrix"
echo "uninstalled: nothing of ours left, the settings kept, then removed with /REMOVESETTINGS"
