#!/usr/bin/env bash
# The Mods page's derived work in Debian's Chromium: the Installed rows for 500 mods against
# 20,000 servers and a 20,000-mod dictionary, and the storage map's layout of 1,000 mods.
# Prints `rows_ms <median>` and `treemap_ms <median>`.
#   SERVERS=20000 RUNS=20 bench/mods_page.sh   (the defaults; RUNS: timed rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -d app/web/node_modules ]] || (cd app/web && npm ci --no-audit --no-fund --loglevel=error)
exec node bench/mods/run.mjs
