#!/usr/bin/env bash
# Hostile inputs through vexmar-invoke: the time and peak memory of each case, and its answer.
#
#   bench/hostile_bench.sh [WORK_DIR]
#
# WORK_DIR (default: a fresh folder under /tmp, removed afterwards) receives the generated
# files: a CSV with a million-column header, a 1,000-column header over 1.5 million one-field
# records (and a second one under other names, for the join), and a FIFO. Set VEXMAR_INVOKE
# to choose the binary (default build/tools/vexmar-invoke). Every run is capped at 8 GiB of
# address space and 10 minutes (the FIFO case 20 s), so an old build that needs more fails
# instead of the machine.
# The "export" case writes a 1.5 GB file into WORK_DIR and removes it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
invoke=${VEXMAR_INVOKE:-$here/../build/tools/vexmar-invoke}
if [ $# -ge 1 ]; then
  work=$1
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/vexmar-hostile-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi

/usr/bin/python3 - "$work" <<'EOF'
import os, sys
work = sys.argv[1]
def write(name, text):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        with open(path, "w") as f:
            f.write(text)
write("wide.csv", ",".join(f"c{i}" for i in range(1_000_000)) + "\n" + ",".join("x" * 1_000_000) + "\n")
write("short.csv", ",".join(f"h{i}" for i in range(1000)) + "\n" + "1\n" * 1_500_000)
write("short_right.csv", "k," + ",".join(f"r{i}" for i in range(1, 1000)) + "\n" + "1\n" * 1_500_000)
EOF
[ -p "$work/waits.csv" ] || mkfifo "$work/waits.csv"

file_config() { printf '{"path":"%s","sheetIndex":0,"headerRow":0,"columnMap":{},"skipEmptyRows":false,"excludedColumns":[]}' "$1"; }
files() {
  local list="" sep=""
  for f in "$@"; do list+="$sep$(file_config "$work/$f")"; sep=","; done
  printf '[%s]' "$list"
}
preview() {  # DIRECTION JOIN FILE...
  local direction=$1 join=$2
  shift 2
  printf '{"cmd":"get_preview","args":{"files":%s,"mergeDirection":"%s","keepUnmatched":true,"renameDuplicates":false,"joinColumns":%s}}\n' \
    "$(files "$@")" "$direction" "$join"
}
export_request() {  # DEDUPLICATE FILE...
  local dedup=$1
  shift
  printf '{"cmd":"merge_and_export","args":{"files":%s,"settings":{"outputPath":"%s","format":"csv","includeHeader":true,"deduplicate":%s,"mergeDirection":"vertical","keepUnmatched":true,"selectedUnmatchedColumns":[],"renameDuplicates":false,"skipDuplicateColumns":false,"joinColumns":[],"columnOrder":[]}}}\n' \
    "$(files "$@")" "$work/out.csv" "$dedup"
}

measure() {  # NAME REQUEST [TIMEOUT_SECONDS]
  local stats="$work/time.txt"
  printf '%s' "$2" >"$work/request.json"
  /usr/bin/time -v -o "$stats" timeout "${3:-600}" prlimit --as=$((8 << 30)) "$invoke" \
    <"$work/request.json" >"$work/answer.txt" 2>/dev/null
  [ -s "$work/answer.txt" ] || echo "(no answer)" >"$work/answer.txt"
  local seconds kb
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$stats")
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$stats")
  printf '%-22s %8.2f s %8.0f MB  %s\n' "$1" "${seconds:-0}" "$(( ${kb:-0} / 1024 ))" "$(head -c 90 "$work/answer.txt")"
  rm -f "$work/out.csv"
}

echo "vexmar-invoke: $invoke"
measure wide_header_export "$(export_request false wide.csv)"
measure short_preview "$(preview vertical '[]' short.csv)"
measure short_export "$(export_request false short.csv)"
measure short_dedup_export "$(export_request true short.csv short.csv)"
measure short_join_preview "$(preview horizontal '["h0","k"]' short.csv short_right.csv)"
measure missing_then_fifo "$(preview vertical '[]' missing.csv waits.csv)" 20
