#!/usr/bin/env bash
# ODS against XLSX of the same cells: the generated xlsx_100k.xlsx and ods_100k.ods (LibreOffice's
# conversion of it), each read whole (the first sheet loaded into a table, as a merge loads it)
# and probed (parse_file), RUNS times (default 5); prints the median wall seconds of each and
# the ODS time over the XLSX time.
#
#   bench/ods_xlsx_bench.sh [BUILD_DIR...]      default: build
#
# Give several build folders (an older build, say) to compare them in one run. VEXBENCH_DIR
# (default /tmp/vexbench) holds the generated files; making them needs python3-xlsxwriter and
# LibreOffice (libreoffice-calc), Debian packages.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
data=${VEXBENCH_DIR:-/tmp/vexbench}
runs=${RUNS:-5}
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("$here/build")

[ -f "$data/xlsx_100k.xlsx" ] || /usr/bin/python3 /work/shared/bench/gen_data.py --out "$data" --only xlsx || exit 1
[ -f "$data/ods_100k.ods" ] || /usr/bin/python3 /work/shared/bench/gen_data.py --out "$data" --only xls_ods || exit 1

# median COMMAND...: the median wall seconds of RUNS runs.
median() {
  local times=() start end
  for ((run = 0; run < runs; run++)); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo failed; return; }
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] }'
}

full_read() { "$1/bench/workbook_read_bench" --once "$2"; }
probe() { printf '{"cmd":"parse_file","args":{"path":"%s"}}\n' "$2" | "$1/tools/vexmar-invoke"; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for build in "${builds[@]}"; do
  echo "$build"
  for step in full_read probe; do
    xlsx=$(median "$step" "$build" "$data/xlsx_100k.xlsx")
    ods=$(median "$step" "$build" "$data/ods_100k.ods")
    awk -v s="$step" -v x="$xlsx" -v o="$ods" \
      'BEGIN { printf "  %-9s xlsx_100k %7.3f s   ods_100k %7.3f s   ods/xlsx %.2fx\n", s, x, o, (x > 0 ? o / x : 0) }'
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
