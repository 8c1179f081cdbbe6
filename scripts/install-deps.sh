#!/usr/bin/env bash
# Installs the Debian packages Imbrix needs: to build and start it by default, and with
# --tests also those that its tests and benchmarks need; packages named as further arguments
# too (a benchmark's peers). Idempotent: packages already present are not fetched again.
#   bash scripts/install-deps.sh [--tests] [PACKAGE...]
set -euo pipefail

packages=(
  build-essential cmake ninja-build
  qt6-base-dev libjpeg-dev
  liblcms2-dev pkg-config    # colour profiles, for --srgb
  libpng-dev libwebp-dev libheif-dev  # the formats beyond JPEG
  fonts-dejavu-core fonts-liberation fonts-dejavu-extra  # faces that fit the designed captions
)
tests=(
  clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
  libjpeg-turbo-progs        # djpeg/cjpeg: independent oracles for the codec tests
  util-linux                 # setpriv: permission tests while running as root
  desktop-file-utils appstream  # checks of the desktop entry and the AppStream file
  libglib2.0-bin xdotool     # gio launch of the desktop entry, keys for the window it opens
  clang dpkg-dev             # fuzzing: libFuzzer, and libjpeg-turbo from Debian's source package
  xvfb xauth                 # a display for the window's tests
  imagemagick                # the benchmark corpus and the peers of the race
  icc-profiles-free          # an Adobe RGB profile for the photo benchmark
  libimage-exiftool-perl     # exiftool -validate: the EXIF that results carry
  slurmctld slurmd slurm-client munge parallel  # shards of a run on a real Slurm, GNU parallel
)
if [[ ${1:-} == --tests ]]; then
  shift
  packages+=("${tests[@]}")
fi
packages+=("$@")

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
