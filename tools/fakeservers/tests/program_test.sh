#!/usr/bin/env bash
# The fake-servers program: reads a scenario, reports readiness, answers on
# loopback, and serves public-looking addresses inside a private network
# namespace of its own (never in the machine's namespace).
set -euo pipefail
fake=$1 probe=$2
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

cat >"$work/loopback.json" <<'JSON'
{"servers": [
  {"name": "open", "players": 7},
  {"name": "guarded", "challenge": "required",
   "rules": {"mods": {"mods": [{"id": 1559212036, "name": "CF", "hash": 1}]}}},
  {"name": "mute", "silent": true}
]}
JSON

wait_ready() {  # file
  for _ in $(seq 2400); do [[ -s $1 ]] && return 0; sleep 0.05; done  # up to 120 s: only a hang takes that long
  echo "never ready: $1" >&2; return 1
}

"$fake" "$work/loopback.json" --ready-file "$work/ready.json" --log "$work/arrivals.log" >"$work/out.txt" &
wait_ready "$work/ready.json"
"$probe" "$work/ready.json" | sort >"$work/probe.txt"
kill %1; wait %1 || true
cat "$work/probe.txt"
grep -q '^open info open players=7 mods=0$' "$work/probe.txt"
grep -q '^guarded info guarded players=0 mods=1$' "$work/probe.txt"
grep -q '^mute error timed out$' "$work/probe.txt"
grep -q '^ready$' "$work/out.txt"
# the arrival log names each server; the silent one got the request and its resend
[[ $(grep -c ' mute 127.0.0.1:' "$work/arrivals.log") -eq 2 ]]

if ! unshare -rn true 2>/dev/null; then
  echo "no private network namespaces here; loopback part passed"
  exit 0
fi
cat >"$work/public.json" <<'JSON'
{"servers": [
  {"name": "pub-a", "address": "45.13.37.10", "port": 2303},
  {"name": "pub-b", "address": "45.13.37.11", "port": 27016, "players": 3}
]}
JSON
unshare -rn bash -c '
  set -euo pipefail
  ip link set lo up
  ip addr add 45.13.37.10/32 dev lo
  ip addr add 45.13.37.11/32 dev lo
  "$1" "$3/public.json" --ready-file "$3/ready-ns.json" >/dev/null &
  for _ in $(seq 2400); do [[ -s $3/ready-ns.json ]] && break; sleep 0.05; done
  "$2" "$3/ready-ns.json" | sort >"$3/probe-ns.txt"
  kill %1
' _ "$fake" "$probe" "$work"
cat "$work/probe-ns.txt"
grep -q '^pub-a info pub-a players=0 mods=0$' "$work/probe-ns.txt"
grep -q '^pub-b info pub-b players=3 mods=0$' "$work/probe-ns.txt"
