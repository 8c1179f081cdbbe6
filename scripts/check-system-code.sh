#!/usr/bin/env bash
# What differs between Linux and Windows lives in folders named linux and win32 only (the
# platform layer's, and the tests' for cases and helpers that exist on one system): fails when
# a source elsewhere asks which system it is built for.
set -euo pipefail
cd "$(dirname "$0")/.."
found=$(grep -rnE '\b_WIN32\b|\b__linux__\b|\b__unix__\b' --include='*.cpp' --include='*.h' \
  about app bench cli controls engine platform settings tests widgets |
  grep -vE '^(platform|tests(/[a-z]+)+)/(linux|win32)/' || true)
if [[ -n $found ]]; then
  echo "system-specific code outside the linux and win32 folders:" >&2
  echo "$found" >&2
  exit 1
fi
echo "system-specific code: only in the linux and win32 folders"
