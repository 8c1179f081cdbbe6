#!/bin/bash
# Runs a Windows test program under wine: wine-run.sh WINE PROGRAM [ARGUMENTS...].
# A program that ends with an error before it has written a byte never reached its main: wine
# could not start it (its server going away as the program came up, a busy prefix). That is
# tried again, twice, and said on stderr; a program that wrote anything, or fails that way
# every time, keeps its status.
set -u
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for try in 1 2 3; do
  "$@" >"$out" 2>"$err"
  status=$?
  if ((status == 0)) || [[ -s $out || -s $err ]] || ((try == 3)); then
    cat "$out"
    cat "$err" >&2
    exit "$status"
  fi
  echo "wine-run.sh: $2 ended with status $status before writing anything; try $((try + 1))" >&2
  sleep 1
done
