#!/usr/bin/env bash
# The largest workbook the XLSX writer makes in practice, read back: 1,048,575 data rows by 110
# columns of numbers (a 0.8 GB file whose sheet inflates to about 6.2 GB). Writes the CSV input
# and the workbook with vexmar-invoke, checks the archive with `unzip -t`, then reads it whole
# (the first sheet into a table, as a merge loads it) with each reader given, printing its
# answer, wall seconds and peak resident memory.
#
#   bench/full_height_xlsx_bench.sh [READ_BENCH...]
#
# READ_BENCH: workbook_read_bench binaries to compare (default build/bench/workbook_read_bench),
# for example an older build's first. VEXMAR_INVOKE chooses the writer (default
# build/tools/vexmar-invoke). WORK_DIR (default: a fresh folder under /tmp, removed afterwards)
# receives 1.4 GB of files.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
invoke=${VEXMAR_INVOKE:-$here/build/tools/vexmar-invoke}
readers=("$@")
[ ${#readers[@]} -gt 0 ] || readers=("$here/build/bench/workbook_read_bench")
if [ -n "${WORK_DIR:-}" ]; then
  work=$WORK_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/vexmar-full-height-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
csv=$work/full_height.csv
book=$work/full_height.xlsx

if [ ! -f "$csv" ]; then
  /usr/bin/python3 - "$csv" <<'EOF'
import random, sys
rng = random.Random(18)
columns, rows = 110, 1_048_575
numbers = [str(i) for i in range(10000)]
with open(sys.argv[1], "w") as out:
    out.write(",".join(f"col{i}" for i in range(columns)) + "\n")
    for _ in range(rows):
        out.write(",".join(rng.choices(numbers, k=columns)) + "\n")
EOF
fi

# measure LABEL COMMAND...: one run; its answer (last line of output), wall seconds, peak RSS.
measure() {
  local label=$1 seconds kb
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time.txt")
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  printf '%-26s %8.2f s %7.0f MB  %s\n' "$label" "${seconds:-0}" "$(( ${kb:-0} / 1024 ))" "$(tail -n 1 "$work/out.txt" | head -c 110)"
}

if [ ! -f "$book" ]; then
  printf '{"cmd":"merge_and_export","args":{"files":[{"path":"%s","sheetIndex":0,"headerRow":0,"columnMap":{},"skipEmptyRows":false,"excludedColumns":[]}],"settings":{"outputPath":"%s","format":"xlsx","includeHeader":true,"deduplicate":false,"mergeDirection":"vertical","keepUnmatched":true,"selectedUnmatchedColumns":[],"renameDuplicates":false,"skipDuplicateColumns":false,"joinColumns":[],"columnOrder":[]}}}\n' \
    "$csv" "$book" >"$work/request.json"
  measure "write (merge_and_export)" sh -c "'$invoke' <'$work/request.json'"
fi
echo "workbook: $(du -m "$book" | cut -f1) MB; sheet: $(unzip -Zl "$book" xl/worksheets/sheet1.xml | awk '{ print $4 " bytes inflated, " $6 " compressed" }')"
measure "unzip -t" unzip -tq "$book"
for reader in "${readers[@]}"; do
  echo "$reader:"
  measure "read whole (--once)" "$reader" --once "$book"
done
