#!/usr/bin/env bash
# Builds Imbrix (the window and imbrix-batch) and starts the window; arguments are the window's
# (a folder, or photos). Installs only what building and starting needs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/jpegli.sh
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix imbrix-batch
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty): Imbrix needs a desktop session." >&2
  echo "On a machine without one, try: xvfb-run -a $0" >&2
  exit 1
fi
exec build/release/app/imbrix "$@"
