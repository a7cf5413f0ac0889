#!/usr/bin/env bash
# Memory benchmark: peak resident memory (VmHWM) of the program and of its web
# process during a measured start with 20,000 servers, beside the floor
# (bench/floor) in the same rounds. Prints the medians `native_mb`, `web_mb`,
# `native_over_floor_mb`, `web_over_floor_mb` (each round's difference to the
# floor) and the floor's own `native_mb.floor`, `web_mb.floor`.
#   RUNS=5 FIXTURE=20000 bench/memory.sh   (the defaults; SAVED and BASELINE as in startup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
export RUNS=${RUNS:-5} FIXTURE=${FIXTURE:-20000} MEMORY=1
out=$(mktemp /tmp/tarnwick-bench.XXXXXX)
trap 'rm -f "$out"' EXIT
tests/e2e/in-private-processes env BENCH_OUT="$out" python3 bench/startup/run.py >&2
cat "$out"
