#!/usr/bin/env bash
# Start-up benchmark: measurement mode several times in a private desktop on
# one fresh profile whose first-run welcome is already done, each round beside
# the floor (bench/floor: a bare window with one web view). Prints one line
# per mark, `<mark> <median ms>` and `<mark>.floor <median ms>`, and
# `<mark>_over_floor <ms>` with its quartiles, above all `list_over_floor`.
#   RUNS=7 FIXTURE=20000 bench/startup.sh          (the defaults: a generated list)
#   SAVED=1 bench/startup.sh                       (the list a first start saved from
#                                                   the dev backend's 20,000 servers,
#                                                   backend unreachable)
#   BASELINE=/tmp/tarnwick-main RUNS=9 bench/startup.sh   (A/B, interleaved)
set -euo pipefail
cd "$(dirname "$0")/.."
export RUNS=${RUNS:-7} FIXTURE=${FIXTURE:-20000}
out=$(mktemp /tmp/tarnwick-bench.XXXXXX)
trap 'rm -f "$out"' EXIT
# Services the private session starts may talk on standard output; only the
# results go there.
tests/e2e/in-private-processes env BENCH_OUT="$out" python3 bench/startup/run.py >&2
cat "$out"
