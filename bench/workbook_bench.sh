#!/usr/bin/env bash
# Workbook reading side by side: Vexmar's reader (a full read of the first sheet into text rows,
# and the probe through vexmar-invoke's parse_file) against LibreOffice's headless conversion to
# CSV, SheetJS in dense mode and openpyxl in read-only mode, on the generated bench files.
# Prints wall seconds and peak resident memory of each run.
#
#   bench/workbook_bench.sh            [VEXBENCH_DIR=/tmp/vexbench] [BUILD_DIR=build-xlsx]
#
# Peers needed only here: libreoffice-calc, python3-openpyxl (Debian), and the npm package
# "xlsx" installed under $SHEETJS_DIR (default /tmp/sheetjs; installed there when missing).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
data=${VEXBENCH_DIR:-/tmp/vexbench}
build=${BUILD_DIR:-$here/build-xlsx}
sheetjs=${SHEETJS_DIR:-/tmp/sheetjs}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -f "$data/xlsx_200k.xlsx" ] || /usr/bin/python3 /work/shared/bench/gen_data.py --out "$data" --only xlsx
[ -f "$data/ods_100k.ods" ] || /usr/bin/python3 /work/shared/bench/gen_data.py --out "$data" --only xls_ods
cmake --build "$build" --target workbook_read_bench vexmar-invoke >/dev/null || exit 1
if [ ! -d "$sheetjs/node_modules/xlsx" ]; then
  (mkdir -p "$sheetjs" && cd "$sheetjs" && npm init -y >/dev/null && npm install xlsx --no-audit --no-fund --loglevel=error)
fi

# measure LABEL COMMAND...: one run, wall seconds and peak RSS.
measure() {
  local label=$1
  shift
  if /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err"; then
    read -r seconds kb <"$work/time"
    printf "  %-34s %7.2f s %8.0f MB\n" "$label" "$seconds" "$((kb / 1024))"
  else
    printf "  %-34s failed: %s\n" "$label" "$(tail -n 2 "$work/err" | tr '\n' ' ')"
  fi
}

sheetjs_read='const X = require(process.argv[1]); const wb = X.readFile(process.argv[2], {dense: true});
const rows = X.utils.sheet_to_json(wb.Sheets[wb.SheetNames[0]], {header: 1}); console.log(rows.length);'
openpyxl_read='import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
print(sum(1 for _ in ws.iter_rows(values_only=True)))'
lo_profile="file://$work/lo-profile"
# The first LibreOffice start builds its profile; keep that out of the timings.
soffice --headless "-env:UserInstallation=$lo_profile" --convert-to csv --outdir "$work" "$data/xlsx_1k.xlsx" >/dev/null 2>&1

for file in xlsx_1k.xlsx xlsx_200k.xlsx ods_100k.ods xls_60k.xls; do
  path="$data/$file"
  [ -f "$path" ] || continue
  echo "$file ($(du -m "$path" | cut -f1) MB)"
  measure "vexmar full read" "$build/bench/workbook_read_bench" --once "$path"
  measure "vexmar probe (parse_file)" sh -c "printf '%s\n' '{\"cmd\":\"parse_file\",\"args\":{\"path\":\"$path\"}}' | '$build/tools/vexmar-invoke'"
  measure "LibreOffice --convert-to csv" soffice --headless "-env:UserInstallation=$lo_profile" --convert-to csv --outdir "$work" "$path"
  measure "SheetJS dense" node -e "$sheetjs_read" "$sheetjs/node_modules/xlsx" "$path"
  case "$file" in
    *.xlsx) measure "openpyxl read-only" /usr/bin/python3 -c "$openpyxl_read" "$path" ;;
  esac
done
