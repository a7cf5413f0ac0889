#!/usr/bin/env bash
# Start-up benchmark: measurement mode several times in a private session on
# one fresh profile whose first-run welcome is already done. Prints one line
# per mark: `<mark> <median ms>`.
#   RUNS=7 FIXTURE=3000 bench/startup.sh
set -euo pipefail
cd "$(dirname "$0")/.."
exec tests/e2e/with-session python3 bench/startup/run.py
