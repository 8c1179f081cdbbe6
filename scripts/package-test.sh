#!/usr/bin/env bash
# Installs the Debian package on this machine, uses what it installed, and removes it again:
# imbrix-batch's version and a small batch, the window started offscreen as a user and closed,
# the manual page, and after the removal nothing left but the user's settings. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(bash scripts/package.sh)
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
fail() { echo "package test: $*" >&2; exit 1; }

$sudo apt-get install -y -q --no-install-recommends "$deb" >/dev/null
files=$(dpkg -L imbrix | sort)
work=$(mktemp -d)
trap '$sudo dpkg -r imbrix >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

/usr/bin/imbrix-batch --version | grep -q "GPL version 3 or later" || fail "--version"
mkdir "$work/in"
cjpeg -outfile "$work/in/a.jpg" <(printf 'P6\n64 48\n255\n'; head -c 9216 /dev/urandom)
/usr/bin/imbrix-batch --quiet --percent 50 "$work/in" "$work/out" >/dev/null ||
  fail "the installed imbrix-batch did not resize"
[[ $(identify -format '%w' "$work/out/a.jpg") == 32 ]] || fail "wrong size"
for page in imbrix imbrix-batch; do
  [[ -f /usr/share/man/man1/$page.1.gz ]] || fail "no gzipped manual page for $page"
  zcat "/usr/share/man/man1/$page.1.gz" | grep -q "^\.SH NAME" || fail "manual page $page unreadable"
done
[[ -f /usr/share/bash-completion/completions/imbrix-batch ]] || fail "no completion"
# The desktop entry and the file managers' "Resize with Imbrix" (KDE runs only an executable
# service menu).
id=io.github.imbrix.Imbrix
for entry in applications/$id.desktop nemo/actions/imbrix.nemo_action Thunar/sendto/$id.desktop \
  kio/servicemenus/$id.desktop; do
  grep -q '^Exec=imbrix.* %F$' "/usr/share/$entry" || fail "no $entry opening the files chosen"
done
[[ -x /usr/share/kio/servicemenus/$id.desktop ]] || fail "the Dolphin service menu is not executable"

# The window, as a user who cannot write /usr/bin: its settings go to the user's folder. It is
# started offscreen and closed by a polite kill, which it must survive until then.
chmod 755 "$work"
mkdir -m 777 "$work/home"
set +e
setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/home" QT_QPA_PLATFORM=offscreen \
  XDG_CONFIG_HOME= timeout -s TERM 3 /usr/bin/imbrix
status=$?
set -e
[[ $status -eq 124 ]] || fail "the window ended by itself with status $status"
[[ ! -e /usr/bin/imbrix.ini ]] || fail "settings written beside the installed program"
# And as root, who could write there: still not beside the program (SettingsLocationTest).
mkdir -p "$work/root-home"
set +e
env HOME="$work/root-home" QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME= timeout -s TERM 3 \
  /usr/bin/imbrix
status=$?
set -e
[[ $status -eq 124 ]] || fail "the window as root ended by itself with status $status"
[[ ! -e /usr/bin/imbrix.ini ]] || fail "settings written beside the installed program by root"

$sudo dpkg -r imbrix >/dev/null
while read -r path; do
  [[ -d $path || ! -e $path ]] || fail "left after removal: $path"
done <<<"$files"
echo "package test: $(basename "$deb") installed, used and removed"
