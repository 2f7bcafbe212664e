#!/usr/bin/env bash
# Workbook reading side by side: Vexmar's reader (a full read of the first sheet into a table,
# the probe through vexmar-invoke's parse_file, and the file merged alone into CSV through
# merge_and_export) against merely inflating the file (`unzip -p`), LibreOffice's headless
# conversion to CSV, SheetJS in dense mode and openpyxl in read-only mode, on the generated
# bench files. Prints wall seconds and peak resident memory of each run, and for XLSX the
# full read's and the conversion's time over unzip's.
#
#   bench/workbook_bench.sh            [VEXBENCH_DIR=/tmp/vexbench] [BUILD_DIR=build]
#
# Peers needed only here: unzip, libreoffice-calc, python3-openpyxl, python3-xlsxwriter (for
# the data; Debian packages, installed when missing), and the npm package "xlsx" installed
# under $SHEETJS_DIR (default /tmp/sheetjs; installed there when missing).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
data=${VEXBENCH_DIR:-/tmp/vexbench}
build=${BUILD_DIR:-$here/build}
sheetjs=${SHEETJS_DIR:-/tmp/sheetjs}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

missing=()
command -v unzip >/dev/null || missing+=(unzip)
/usr/bin/python3 -c "import xlsxwriter" 2>/dev/null || missing+=(python3-xlsxwriter)
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || exit 1
fi
[ -f "$data/xlsx_200k.xlsx" ] || /usr/bin/python3 /work/shared/bench/gen_data.py --out "$data" --only xlsx
[ -f "$data/ods_100k.ods" ] || /usr/bin/python3 /work/shared/bench/gen_data.py --out "$data" --only xls_ods
cmake --build "$build" --target workbook_read_bench vexmar-invoke >/dev/null || exit 1
if [ ! -d "$sheetjs/node_modules/xlsx" ]; then
  (mkdir -p "$sheetjs" && cd "$sheetjs" && npm init -y >/dev/null && npm install xlsx --no-audit --no-fund --loglevel=error)
fi

# measure LABEL COMMAND...: one run, wall seconds and peak RSS; the seconds stay in $seconds.
measure() {
  local label=$1 kb
  shift
  seconds=
  if /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" && ! grep -q '"err"' "$work/out"; then
    read -r seconds kb <"$work/time"
    printf "  %-34s %7.2f s %8.0f MB\n" "$label" "$seconds" "$((kb / 1024))"
  else
    printf "  %-34s failed: %s\n" "$label" "$(tail -n 2 "$work/err" "$work/out" | tr '\n' ' ')"
  fi
}

# The request that merges one file alone into CSV.
to_csv_request() {
  printf '{"cmd":"merge_and_export","args":{"files":[{"path":"%s","sheetIndex":0,"headerRow":0,"columnMap":{},"skipEmptyRows":false,"excludedColumns":[]}],"settings":{"outputPath":"%s","format":"csv","includeHeader":true,"deduplicate":false,"mergeDirection":"vertical","keepUnmatched":true,"selectedUnmatchedColumns":[],"renameDuplicates":false,"skipDuplicateColumns":false,"joinColumns":[],"columnOrder":[]}}}\n' "$1" "$2"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b > 0) printf "%.2fx", a / b; else printf "-" }'; }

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
  unzip_seconds=
  case "$file" in
    *.xlsx | *.ods) measure "unzip -p (inflate only)" unzip -p "$path" && unzip_seconds=$seconds ;;
  esac
  measure "vexmar full read" "$build/bench/workbook_read_bench" --once "$path"
  read_seconds=$seconds
  measure "vexmar probe (parse_file)" sh -c "printf '%s\n' '{\"cmd\":\"parse_file\",\"args\":{\"path\":\"$path\"}}' | '$build/tools/vexmar-invoke'"
  to_csv_request "$path" "$work/vexmar.csv" >"$work/request.json"
  measure "vexmar to CSV (merge_and_export)" sh -c "'$build/tools/vexmar-invoke' <'$work/request.json'"
  csv_seconds=$seconds
  [ -n "$unzip_seconds" ] &&
    echo "  vexmar over unzip -p: full read $(ratio "$read_seconds" "$unzip_seconds"), to CSV $(ratio "$csv_seconds" "$unzip_seconds")"
  measure "LibreOffice --convert-to csv" soffice --headless "-env:UserInstallation=$lo_profile" --convert-to csv --outdir "$work" "$path"
  measure "SheetJS dense" node -e "$sheetjs_read" "$sheetjs/node_modules/xlsx" "$path"
  case "$file" in
    *.xlsx) measure "openpyxl read-only" /usr/bin/python3 -c "$openpyxl_read" "$path" ;;
  esac
done
