#!/usr/bin/env bash
# Start-up benchmark: measurement mode several times in a private session on
# one fresh profile whose first-run welcome is already done. Prints one line
# per mark: `<mark> <median ms>`.
#   RUNS=7 FIXTURE=3000 bench/startup.sh
#   BASELINE=/tmp/tarnwick-main RUNS=9 bench/startup.sh   (A/B, interleaved)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp /tmp/tarnwick-bench.XXXXXX)
trap 'rm -f "$out"' EXIT
# Services the private session starts may talk on standard output; only the
# results go there.
tests/e2e/with-session env BENCH_OUT="$out" python3 bench/startup/run.py >&2
cat "$out"
