#!/usr/bin/env bash
# Merge benchmarks through vexmar-invoke, side by side with pandas, polars and DuckDB.
#
#   bench/merge_bench.sh [DATA_DIR] [PEERS_DIR]
#
# DATA_DIR (default /tmp/vexbench) holds the generated inputs:
#   /usr/bin/python3 ../shared/bench/gen_data.py --out /tmp/vexbench --only stack join subsets
# PEERS_DIR (default /tmp/vexpeers) holds the node packages of the peers, installed outside
# the repository:  npm install --prefix /tmp/vexpeers nodejs-polars@0.25.2 @duckdb/node-api
# pandas comes from Debian (python3-pandas python3-xlsxwriter); LibreOffice (soffice) is used
# when present. A peer that is missing is skipped. Set VEXMAR_INVOKE to choose the binary
# (default build/tools/vexmar-invoke) and BENCH_SKIP_SLOW=1 to skip the slow XLSX peers.
# The XLSX task also runs libxlsxwriter's streaming C writer (bench/peers/xlsxwriter_csv.c,
# built here against libxlsxwriter-dev, which this script installs when it is missing) and
# `gzip -1` of the written sheet XML, both on what Vexmar merged.
# BENCH_RUNS=N runs each command N times and keeps the fastest (default 1); BENCH_TASKS picks
# tasks (default "stack join dedup xlsx").
# Prints one line per run: task, tool, seconds, peak RSS in MB, and peak RSS / input size.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=${1:-/tmp/vexbench}
peers=${2:-/tmp/vexpeers}
invoke=${VEXMAR_INVOKE:-$here/../build/tools/vexmar-invoke}
out=$(mktemp -d /tmp/vexmar-bench-XXXXXX)
trap 'rm -rf "$out"' EXIT

stack=("$data"/stack_{1,2,3,4}.csv)
sub=("$data"/sub250k_{1,2,3,4}.csv)
join=("$data/left.csv" "$data/right.csv")

input_bytes() { du -cb "$@" | tail -1 | cut -f1; }

# Runs a command under /usr/bin/time (BENCH_RUNS times, each reading the file $measure_input
# when set) and prints the fastest run's figures; its seconds stay in $last_seconds.
measure() {
  local task=$1 tool=$2 bytes=$3
  shift 3
  local stats="$out/time.txt" best="" best_kb=0 seconds kb
  last_seconds=""
  for _ in $(seq "${BENCH_RUNS:-1}"); do
    if ! /usr/bin/time -f "%e %M" -o "$stats" "$@" <"${measure_input:-/dev/null}" >"$out/stdout.txt" \
      2>"$out/stderr.txt"; then
      echo "$task $tool FAILED: $(tail -c 300 "$out/stderr.txt" "$out/stdout.txt" | tr '\n' ' ')"
      return
    fi
    if grep -q '"err"' "$out/stdout.txt"; then
      echo "$task $tool FAILED: $(cat "$out/stdout.txt")"
      return
    fi
    read -r seconds kb <"$stats"
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds best_kb=$kb
    fi
  done
  last_seconds=$best
  awk -v t="$task" -v n="$tool" -v s="$best" -v kb="$best_kb" -v b="$bytes" \
    'BEGIN { printf "%-6s %-14s %7.2f s %7.0f MB  %.2fx input\n", t, n, s, kb / 1024, kb * 1024 / b }'
}

# libxlsxwriter's streaming writer as a program of its own; answers its path, or nothing.
xlsxwriter_peer() {
  if ! pkg-config --exists xlsxwriter 2>/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends \
      libxlsxwriter-dev >/dev/null 2>&1 || return
  fi
  cc -O2 -o "$out/xlsxwriter_csv" "$here/peers/xlsxwriter_csv.c" $(pkg-config --cflags --libs xlsxwriter) &&
    echo "$out/xlsxwriter_csv"
}

file_config() { printf '{"path":"%s","sheetIndex":0,"headerRow":0,"columnMap":{},"skipEmptyRows":false,"excludedColumns":[]}' "$1"; }

# The merge_and_export request: TASK OUTPUT FORMAT INPUT...
request() {
  local task=$1 output=$2 format=$3
  shift 3
  local files="" sep=""
  for f in "$@"; do files+="$sep$(file_config "$f")"; sep=","; done
  local direction=vertical join_columns='[]' dedup=false header=true
  case $task in
    join) direction=horizontal; join_columns='["id"]'; dedup=true ;;
    dedup) dedup=true ;;
    xlsx) header=false ;;
  esac
  printf '{"cmd":"merge_and_export","args":{"files":[%s],"settings":{"outputPath":"%s","format":"%s","includeHeader":%s,"deduplicate":%s,"mergeDirection":"%s","keepUnmatched":true,"selectedUnmatchedColumns":[],"renameDuplicates":false,"skipDuplicateColumns":false,"joinColumns":%s,"columnOrder":[]}}}\n' \
    "$files" "$output" "$format" "$header" "$dedup" "$direction" "$join_columns"
}

run_task() {
  local task=$1 format=$2
  shift 2
  local bytes
  bytes=$(input_bytes "$@")
  request "$task" "$out/vexmar.$format" "$format" "$@" >"$out/request.json"
  measure_input="$out/request.json" measure "$task" vexmar "$bytes" "$invoke"
  if [ "$format" = xlsx ]; then
    local ours=$last_seconds
    # The peers start from the same rows, merged by vexmar into one CSV (no header, as above).
    request "$task" "$out/merged.csv" csv "$@" | "$invoke" >/dev/null
    local peer
    peer=$(xlsxwriter_peer)
    if [ -n "$peer" ]; then
      measure "$task" libxlsxwriter "$bytes" "$peer" "$out/merged.csv" "$out/libxlsxwriter.xlsx"
      [ -n "$ours" ] && [ -n "$last_seconds" ] &&
        awk -v a="$ours" -v b="$last_seconds" 'BEGIN { printf "xlsx   vexmar / libxlsxwriter: %.2f\n", a / b }'
    fi
    unzip -p "$out/vexmar.xlsx" xl/worksheets/sheet1.xml >"$out/sheet1.xml"
    measure "$task" "gzip -1 sheet" "$bytes" sh -c 'gzip -1 -c "$1" >/dev/null' gzip "$out/sheet1.xml"
    rm -f "$out/sheet1.xml"
    echo "xlsx   sizes: vexmar $(stat -c %s "$out/vexmar.xlsx") bytes, libxlsxwriter $(stat -c %s "$out/libxlsxwriter.xlsx" 2>/dev/null || echo -) bytes"
    [ -n "${BENCH_SKIP_SLOW:-}" ] && return
    /usr/bin/python3 -c "import pandas, xlsxwriter" 2>/dev/null &&
      measure "$task" pandas "$bytes" /usr/bin/python3 "$here/peers/pandas_task.py" xlsx "$out/pandas.xlsx" "$@"
    if command -v soffice >/dev/null; then
      measure "$task" libreoffice "$bytes" soffice --headless --convert-to xlsx --outdir "$out/lo" "$out/merged.csv"
    fi
    return
  fi
  if [ -d "$peers/node_modules/nodejs-polars" ]; then
    measure "$task" polars "$bytes" env NODE_PATH="$peers/node_modules" node "$here/peers/polars_task.cjs" "$task" "$out/polars.csv" "$@"
  fi
  if [ -d "$peers/node_modules/@duckdb/node-api" ]; then
    measure "$task" duckdb "$bytes" env NODE_PATH="$peers/node_modules" node "$here/peers/duckdb_task.cjs" "$task" "$out/duckdb.csv" "$@"
  fi
  /usr/bin/python3 -c "import pandas" 2>/dev/null &&
    measure "$task" pandas "$bytes" /usr/bin/python3 "$here/peers/pandas_task.py" "$task" "$out/pandas.csv" "$@"
}

want() { [[ " ${BENCH_TASKS:-stack join dedup xlsx} " == *" $1 "* ]]; }

echo "cores: $(nproc); load:$(uptime | sed 's/.*load average://'); vexmar-invoke: $invoke"
want stack && run_task stack csv "${stack[@]}"
want join && run_task join csv "${join[@]}"
want dedup && run_task dedup csv "${stack[@]}"
want xlsx && run_task xlsx xlsx "${sub[@]}"
