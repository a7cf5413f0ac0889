#!/usr/bin/env bash
# `make bench-mods`: a forced mods check and a cached scan over 300 mod
# folders of 2,000 files each plus one of 50,000 small files, against `find`
# summing the same sizes on the same (warm) tree. Prints `check_ms`,
# `find_ms`, `scan_cached_ms` and the two ratios the work aims at:
# `check_over_find` (at most 1.0) and `scan_over_check_pct` (at most 5).
# The tree takes about 2.6 GB and a minute to lay out; it is removed at the
# end unless BENCH_MODS_DIR names a folder to keep it in for later runs.
#   MODS=300 FILES=2000 SMALL_FILES=50000 RUNS=5 bench/mods.sh   (the defaults)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${BUILD:-build}")
runs=${RUNS:-5}
if [[ -n ${BENCH_MODS_DIR:-} ]]; then
  library=$BENCH_MODS_DIR
else
  library=$(mktemp -d "$build/bench-mods.XXXXXX")
  trap 'rm -rf "$library"' EXIT
  rmdir "$library"
fi
out=$("$build/bin/bench-mods" "$library" --mods "${MODS:-300}" --files "${FILES:-2000}" \
      --small-files "${SMALL_FILES:-50000}" --runs "$runs")
content=$library/steamapps/workshop/content/221100

# find over the same files, warm, the median of as many runs.
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  found=$(find "$content" -type f -printf '%s\n' | awk '{s += $1} END {printf "%d", s}')
  times+=($(( ($(date +%s%N) - start) / 1000 )))
done
find_ms=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( runs / 2 + 1 ))p" | awk '{printf "%.1f", $1 / 1000}')
bytes=$(awk '$1=="bytes"{print $2}' <<<"$out")
if [[ $bytes != "$found" ]]; then
  echo "bench-mods: the check found $bytes bytes, find $found" >&2
  exit 1
fi
check_ms=$(awk '$1=="check_ms"{print $2}' <<<"$out")
scan_ms=$(awk '$1=="scan_cached_ms"{print $2}' <<<"$out")
echo "check_ms $check_ms"
echo "find_ms $find_ms"
echo "scan_cached_ms $scan_ms"
awk -v c="$check_ms" -v f="$find_ms" -v s="$scan_ms" \
  'BEGIN {printf "check_over_find %.2f\nscan_over_check_pct %.2f\n", c / f, 100 * s / c}'
