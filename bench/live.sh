#!/usr/bin/env bash
# `make bench-live`: one round of the live service over 60 fake game servers
# at a public-looking address inside a private network namespace of its own
# (nothing leaves it). Prints `min_gap_ms` between two queries leaving (never
# below 200), `mean_overshoot_ms` and `cpu_ms_per_query`.
#   SERVERS=60 bench/live.sh   (the default; a round takes SERVERS × 200 ms)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath -m "${BUILD:-build}")/bin
if [[ ${TARNWICK_PRIVATE_NETWORK:-} != 1 ]]; then
  exec tests/e2e/in-private-network "$0" "$@"
fi
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
address=45.13.37.10
ip addr add "$address/32" dev lo
cat >"$work/scenario.json" <<JSON
{"servers": [{"name": "live", "count": ${SERVERS:-60}, "address": "$address", "port": 27016, "players": 12}]}
JSON
"$bin/tarnwick-fake-servers" "$work/scenario.json" --ready-file "$work/ready.json" >/dev/null &
for _ in $(seq 2400); do [[ -s $work/ready.json ]] && break; sleep 0.05; done
[[ -s $work/ready.json ]] || { echo "fake servers did not start" >&2; exit 1; }
"$bin/bench-live" "$work/ready.json"
