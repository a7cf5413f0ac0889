#!/usr/bin/env bash
# `make bench-query`: the query pool against fake servers in a separate
# process on loopback, a raw sendto/recvfrom baseline, decoder costs, and
# gamedig on the same servers. Prints `name value` lines; the last is
# `ratio X` (client CPU per exchange of open Info at 64 in flight over the
# raw baseline's).
#   SCALE=1 RUNS=5 bench/query.sh   (the defaults; SCALE=0.01 has a hundredth of
#                                    the servers and of every count, RUNS the ratio's runs)
#   GAMEDIG=0 bench/query.sh        (without gamedig, which this script installs)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath -m "${BUILD:-build}")/bin
scale=${SCALE:-1}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
# thousands of servers, one socket each
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

share() {  # count -> its share at SCALE, at least one
  awk -v n="$1" -v s="$scale" 'BEGIN {c = int(n * s + 0.5); print (c < 1 ? 1 : c)}'
}
mods() {  # count -> a mods object for the scenario
  python3 -c "import json,sys; n=int(sys.argv[1]); print(json.dumps({'mods':[{'hash':i*7919,'id':1559212036+i*977,'name':f'Community mod number {i}'} for i in range(n)],'description':'Bench server'}))" "$1"
}
cat >"$work/scenario.json" <<JSON
{"servers": [
  {"name": "open", "count": $(share 2100)},
  {"name": "guarded", "count": $(share 1100), "challenge": "required"},
  {"name": "rules", "count": $(share 1100), "rules": {"pairs": [["dayzmod","1"]], "mods": $(mods 20)}},
  {"name": "split", "count": $(share 1100), "split": {"size": 1200}, "rules": {"mods": $(mods 100)}},
  {"name": "silent", "count": $(share 100), "silent": true}
]}
JSON

"$bin/tarnwick-fake-servers" "$work/scenario.json" --ready-file "$work/ready.json" --threads 2 >/dev/null &
for _ in $(seq 200); do [[ -s $work/ready.json ]] && break; sleep 0.05; done
[[ -s $work/ready.json ]] || { echo "fake servers did not start" >&2; exit 1; }

"$bin/bench-query" "$work/ready.json" --scale "$scale" --runs "${RUNS:-5}" >"$work/vornick.txt"
grep -v '^ratio ' "$work/vornick.txt"
ours=$(awk '$1=="open_info_64_cpu_us_per_exchange"{print $2}' "$work/vornick.txt")

# gamedig, installed here only (never by make test)
if [[ ${GAMEDIG:-1} != 0 ]] && command -v node >/dev/null &&
   (cd bench/query && npm ci --no-audit --no-fund --loglevel=error >/dev/null 2>&1); then
  node bench/query/gamedig.mjs "$work/ready.json" 64 "$(share 20000)" | tee "$work/gamedig.txt"
  theirs=$(awk '$1=="gamedig_open_info_64_cpu_us_per_exchange"{print $2}' "$work/gamedig.txt")
  awk -v a="$theirs" -v b="$ours" 'BEGIN{printf "gamedig_over_vornick_cpu %.1f\n", a/b}'
else
  echo "gamedig_skipped 1"
fi
grep '^ratio ' "$work/vornick.txt"
