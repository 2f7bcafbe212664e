#!/usr/bin/env bash
# XLS reading side by side: Vexmar's full read of a generated 60,000-row XLS (open, read the
# first sheet, every cell to text, through workbook_read_bench --once) against xlrd
# (open_workbook and every cell of the first sheet). Prints wall seconds and peak resident
# memory of each run, best of three.
#
#   bench/xls_bench.sh            [VEXBENCH_DIR=/tmp/vexbench] [BUILD_DIR=build-xls]
#
# Needed only here: libreoffice-calc and python3-xlsxwriter (to generate the file, outside the
# repository), python3-xlrd (the peer).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
data=${VEXBENCH_DIR:-/tmp/vexbench}
build=${BUILD_DIR:-$here/build-xls}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -f "$data/xls_60k.xls" ] || /usr/bin/python3 /work/shared/bench/gen_data.py --out "$data" --only xls_ods
cmake --build "$build" --target workbook_read_bench >/dev/null || exit 1

# measure LABEL COMMAND...: the fastest of three runs, wall seconds and peak RSS.
measure() {
  local label=$1 best="" best_kb=0
  shift
  for _ in 1 2 3; do
    if ! /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err"; then
      printf "  %-24s failed: %s\n" "$label" "$(tail -n 2 "$work/err" | tr '\n' ' ')"
      return
    fi
    read -r seconds kb <"$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds best_kb=$kb; fi
  done
  printf "  %-24s %7.2f s %8d MB   (%s)\n" "$label" "$best" "$((best_kb / 1024))" "$(head -c 60 "$work/out")"
}

xlrd_read='import sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
cells = sum(len(sheet.row_values(r)) for r in range(sheet.nrows))
print(sheet.nrows, "rows", cells, "cells")'

path="$data/xls_60k.xls"
echo "xls_60k.xls ($(du -k "$path" | cut -f1) KB)"
measure "vexmar full read" "$build/bench/workbook_read_bench" --once "$path"
measure "xlrd" /usr/bin/python3 -c "$xlrd_read" "$path"
