#!/usr/bin/env bash
# parse_file on a ~1 GB CSV (quoted fields, delimiters inside quotes, UTF-8 text) next to
# `wc -l` and `cat` on the same file in the page cache; reports MB/s and peak memory.
# Goals: parse_file within 5x the time of `wc -l`, peak memory under file size + 64 MiB.
#
# Usage: bench/parse_file_bench.sh [VEXMAR_INVOKE] [DATA_DIR]
#   VEXMAR_INVOKE  default: build/tools/vexmar-invoke
#   DATA_DIR       default: /tmp/vexmar-parse-bench (generated there, never in the repository)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
invoke=${1:-$here/build/tools/vexmar-invoke}
data=${2:-/tmp/vexmar-parse-bench}
generator=${VEXMAR_GEN_DATA:-$here/../shared/bench/gen_data.py}
target_bytes=1000000000
runs=3

[ -x "$invoke" ] || { echo "bench: no vexmar-invoke at $invoke (build the vexmar-invoke target)"; exit 1; }
mkdir -p "$data"
big=$data/parse_1gb.csv

if [ ! -s "$big" ]; then
  if [ ! -s "$data/stack_4.csv" ]; then
    echo "bench: generating the stack CSV files into $data"
    /usr/bin/python3 "$generator" --out "$data" --only stack >/dev/null
  fi
  # Whole files appended until about 1 GB: later headers become ordinary records.
  : >"$big.tmp"
  while [ "$(stat -c %s "$big.tmp")" -lt $((target_bytes - 100000000)) ]; do
    for k in 1 2 3 4; do
      [ "$(stat -c %s "$big.tmp")" -lt $((target_bytes - 100000000)) ] && cat "$data/stack_$k.csv" >>"$big.tmp"
    done
  done
  mv "$big.tmp" "$big"
fi

size=$(stat -c %s "$big")
cat "$big" >/dev/null  # into the page cache

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
is_true() { awk "BEGIN { exit !($1) }"; }
best_of() {  # command... ; prints the best wall time in seconds
  local best=""
  for _ in $(seq $runs); do
    local t0 t1 dt
    t0=$(now); "$@" >/dev/null; t1=$(now)
    dt=$(calc "$t1 - $t0")
    if [ -z "$best" ] || is_true "$dt < $best"; then best=$dt; fi
  done
  echo "$best"
}

wc_time=$(best_of wc -l "$big")
cat_time=$(best_of cat "$big")

request="{\"cmd\":\"parse_file\",\"args\":{\"path\":\"$big\"}}"
parse_time=""
parse_rss=0
for _ in $(seq $runs); do
  out=$(mktemp)
  stats=$( { /usr/bin/time -f "%e %M" "$invoke" <<<"$request" >"$out"; } 2>&1 | tail -1)
  head -c 5 "$out" | grep -q '{"ok"' || { echo "bench: parse_file failed: $(head -c 300 "$out")"; rm -f "$out"; exit 1; }
  rows=$(grep -o '"rowCount":[0-9]*' "$out" | cut -d: -f2)
  rm -f "$out"
  t=${stats% *}; rss=${stats#* }
  if [ -z "$parse_time" ] || is_true "$t < $parse_time"; then parse_time=$t; fi
  [ "$rss" -gt "$parse_rss" ] && parse_rss=$rss
done

mb=$(calc "$size / 1000000")
rate() { awk "BEGIN { printf \"%.0f\", $mb / $1 }"; }
limit_kib=$(( size / 1024 + 64 * 1024 ))
ratio=$(awk "BEGIN { printf \"%.2f\", $parse_time / $wc_time }")

printf "file            %s (%.0f MB, rowCount %s)\n" "$big" "$mb" "$rows"
printf "wc -l           %6.3f s  %6s MB/s\n" "$wc_time" "$(rate "$wc_time")"
printf "cat > /dev/null %6.3f s  %6s MB/s\n" "$cat_time" "$(rate "$cat_time")"
printf "parse_file      %6.3f s  %6s MB/s  (%sx wc -l; goal <= 5x)\n" "$parse_time" "$(rate "$parse_time")" "$ratio"
printf "peak memory     %d MiB (goal < file + 64 MiB = %d MiB)\n" $((parse_rss / 1024)) $((limit_kib / 1024))
ok=1
is_true "$parse_time <= 5 * $wc_time" || { echo "speed goal missed"; ok=0; }
[ "$parse_rss" -lt "$limit_kib" ] || { echo "memory goal missed"; ok=0; }
[ $ok = 1 ] && echo "both goals met"
