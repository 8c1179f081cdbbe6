#!/usr/bin/env bash
# What differs between Linux and Windows lives in platform/linux and platform/win32 only: fails
# when a program's source elsewhere asks which system it is built for. The tests are left out:
# they check the same code's behaviour on each system, and some cases exist on one only.
set -euo pipefail
cd "$(dirname "$0")/.."
found=$(grep -rnE '\b_WIN32\b|\b__linux__\b|\b__unix__\b' --include='*.cpp' --include='*.h' \
  about app bench cli controls engine platform settings |
  grep -vE '^platform/(linux|win32)/' || true)
if [[ -n $found ]]; then
  echo "system-specific code outside platform/linux and platform/win32:" >&2
  echo "$found" >&2
  exit 1
fi
echo "system-specific code: only in platform/linux and platform/win32"
