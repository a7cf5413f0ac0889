#!/usr/bin/env bash
# One search keystroke over 50,000 servers (filter and sort, then the table drawn) in
# Debian's Chromium. Prints `keystroke_ms <median>`.
#   SERVERS=50000 RUNS=5 bench/list.sh   (the defaults; RUNS: rounds of the typed search)
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -d app/web/node_modules ]] || (cd app/web && npm ci --no-audit --no-fund --loglevel=error)
exec node bench/list/run.mjs
