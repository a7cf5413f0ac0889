#!/usr/bin/env bash
# One search keystroke over 50,000 servers (filter and sort, then the table drawn) in
# Debian's Chromium. Prints `keystroke_ms <median>`.
#   SERVERS=20000 bench/list.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -d app/web/node_modules ]] || (cd app/web && npm ci --no-audit --no-fund --loglevel=error)
exec node bench/list/run.mjs
