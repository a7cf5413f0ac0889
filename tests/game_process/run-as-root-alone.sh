#!/usr/bin/env bash
# Runs the test program as root in a private process namespace (and a /proc
# of its own), where the games it starts, for itself and as another user, are
# the only ones it can see or end. Only root can run a process as another
# user, and a user namespace would map no second user, so elsewhere it skips.
set -euo pipefail
test_program=$1
if [[ $(id -u) != 0 ]] || ! unshare --pid --fork --mount-proc true 2>/dev/null; then
  echo "needs root and a private process namespace; skipped"
  exit 77
fi
exec unshare --pid --fork --mount-proc "$test_program"
