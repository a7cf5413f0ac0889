#!/usr/bin/env bash
# Starts a fake DayZ (a copy of sleep named DayZ_x64.exe) inside a private
# process namespace and runs the test program there.
set -euo pipefail
test_program=$1
if ! unshare --user --map-root-user --pid --fork --mount-proc true 2>/dev/null; then
  echo "no private process namespace on this machine; skipped"
  exit 77
fi
exec unshare --user --map-root-user --pid --fork --mount-proc bash -c '
  set -euo pipefail
  dir=$(mktemp -d)
  trap "rm -rf \"$dir\"" EXIT
  cp /bin/sleep "$dir/DayZ_x64.exe"
  "$dir/DayZ_x64.exe" 300 &
  pid=$!
  # The name changes at exec, a moment after the fork.
  for _ in $(seq 12000); do  # up to 120 s: only a hang takes that long
    [[ $(cat /proc/$pid/comm 2>/dev/null) == DayZ_x64.exe ]] && break
    sleep 0.01
  done
  "$1"
' bash "$test_program"
