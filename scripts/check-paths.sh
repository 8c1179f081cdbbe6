#!/usr/bin/env bash
# The repository must check out on file systems that ignore case (Windows, macOS): fails when
# two paths, of files or of folders, differ only in the case of their letters.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files)
else
  files=$(find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||')
fi
# Every file and every folder above it.
paths=$(printf '%s\n' "$files" | awk -F/ '{p = $1; print p; for (i = 2; i <= NF; i++) {p = p "/" $i; print p}}' | sort -u)
clashes=$(printf '%s\n' "$paths" | awk '{k = tolower($0); if (k in seen) print seen[k] " and " $0; else seen[k] = $0}')
if [[ -n $clashes ]]; then
  echo "paths that differ only in case, which Windows and macOS cannot check out side by side:" >&2
  echo "$clashes" >&2
  exit 1
fi
echo "paths: none differ only in case"
