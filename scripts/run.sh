#!/usr/bin/env bash
# Builds Imbrix and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty): Imbrix needs a desktop session." >&2
  echo "On a machine without one, try: xvfb-run -a $0" >&2
  exit 1
fi
exec build/release/app/imbrix
