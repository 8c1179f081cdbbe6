#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and benchmarking Imbrix needs,
# and the packages named as arguments (a benchmark's peers). Idempotent: packages already
# present are not fetched again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang-format
  qt6-base-dev libjpeg-dev
  liblcms2-dev pkg-config    # colour profiles, for imbrix-batch --srgb
  libpng-dev libwebp-dev libheif-dev  # imbrix-batch --formats and --output-format
  libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
  libjpeg-turbo-progs        # djpeg/cjpeg: independent oracles for the codec tests
  util-linux                 # setpriv: permission tests while running as root
  desktop-file-utils appstream  # checks of the desktop entry and the AppStream file
  libglib2.0-bin xdotool     # gio launch of the desktop entry, keys for the window it opens
  clang dpkg-dev             # fuzzing: libFuzzer, and libjpeg-turbo from Debian's source package
  xvfb xauth fonts-dejavu-core fonts-liberation
  imagemagick                # the benchmark corpus and the peers of the race
  icc-profiles-free          # an Adobe RGB profile for the photo benchmark
  libimage-exiftool-perl     # exiftool -validate: the EXIF that results carry
  fonts-dejavu-extra         # the second fallback face that fits the designed captions
  slurmctld slurmd slurm-client munge parallel  # shards of a run on a real Slurm, GNU parallel
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
