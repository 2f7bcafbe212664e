#!/usr/bin/env bash
# Time and peak memory of reading the hostile workbooks at full size (a root of 400,000
# namespace prefixes, a used range of two values 2^25 cells apart, a gigabyte of empty shared
# strings, a flood of one-letter ones, one cell named tens of millions of times, a CR LF cut by
# an inflated chunk's end, 2 and 4 GB of rows without number or cells (`<row/>`) and of cells
# without value in one row (`<c r="A1"/>`), 240 MB of inline text in rows of 1 and 30 MB and
# 1.4 GB in rows of 30 MB): parse_file on each, and get_preview and an XLSX export of six
# copies of the sparse range merged. Then a workbook that must not be refused: the XLSX that
# the first INVOKE writes of 1,048,575 rows of mostly empty cells, probed. Prints one line per
# run: seconds, peak RSS, the answer's start.
#
#   bench/hostile_workbooks.sh [INVOKE...]     default: build/tools/vexmar-invoke
#
# Give several vexmar-invoke binaries (an older build, say) to compare them in one run.
# HOSTILE_DIR (default /tmp/vexmar-hostile) keeps the generated files between runs;
# HOSTILE_TIMEOUT (default 300) bounds each run in seconds.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
data=${HOSTILE_DIR:-/tmp/vexmar-hostile}
timeout=${HOSTILE_TIMEOUT:-300}
invokes=("$@")
[ ${#invokes[@]} -gt 0 ] || invokes=("$here/build/tools/vexmar-invoke")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -f "$data/rows_48x30mb.xlsx" ]; then
  /usr/bin/python3 "$here/tests/fixtures/workbooks/make_hostile_workbooks.py" "$data" --full || exit 1
fi

config() { printf '{"path":"%s","sheetIndex":0,"headerRow":0,"columnMap":{},"skipEmptyRows":false,"excludedColumns":[]}' "$1"; }
six() { local c; c=$(config "$1"); printf '%s,%s,%s,%s,%s,%s' "$c" "$c" "$c" "$c" "$c" "$c"; }

run() {  # INVOKE LABEL REQUEST
  printf '%s\n' "$3" >"$work/request.json"
  local status=0 seconds kb
  /usr/bin/time -f "%e %M" -o "$work/time" timeout "$timeout" "$1" <"$work/request.json" >"$work/out" 2>"$work/err" ||
    status=$?
  read -r seconds kb < <(tail -n 1 "$work/time")
  if [ "$status" -eq 0 ]; then
    printf "  %-52s %7.2f s %8.0f MB  %s\n" "$2" "$seconds" "$((kb / 1024))" "$(head -c 110 "$work/out")"
  elif [ "$status" -eq 124 ]; then
    printf "  %-52s stopped after %s s %8.0f MB\n" "$2" "$timeout" "$((kb / 1024))"
  else
    printf "  %-52s ended with status %s after %s s  %s\n" "$2" "$status" "$seconds" "$(tail -c 110 "$work/err" | tr '\n' ' ')"
  fi
}

corner="$data/sparse_corner_named.xlsx"
for invoke in "${invokes[@]}"; do
  echo "$invoke"
  for file in namespace_flood sparse_corner empty_shared_strings shared_string_flood repeated_cell crlf_at_chunk_end \
    empty_rows empty_cells empty_rows_4g empty_cells_4g rows_240x1mb rows_8x30mb rows_48x30mb; do
    run "$invoke" "parse_file $file" "{\"cmd\":\"parse_file\",\"args\":{\"path\":\"$data/$file.xlsx\"}}"
  done
  run "$invoke" "get_preview of six sparse_corner_named" \
    "{\"cmd\":\"get_preview\",\"args\":{\"files\":[$(six "$corner")],\"mergeDirection\":\"vertical\",\"keepUnmatched\":false,\"renameDuplicates\":false,\"joinColumns\":[]}}"
  run "$invoke" "merge_and_export (xlsx) of six sparse_corner_named" \
    "{\"cmd\":\"merge_and_export\",\"args\":{\"files\":[$(six "$corner")],\"settings\":{\"outputPath\":\"$work/six.xlsx\",\"format\":\"xlsx\",\"includeHeader\":true,\"deduplicate\":false,\"mergeDirection\":\"vertical\",\"keepUnmatched\":true,\"selectedUnmatchedColumns\":[],\"renameDuplicates\":false,\"skipDuplicateColumns\":false,\"joinColumns\":[],\"columnOrder\":[]}}}"
done

# The largest sheet our own writer makes, of cells that compress best: a short text in one
# column in three, the rest empty.
if [ ! -f "$data/written_1m_rows.xlsx" ]; then
  /usr/bin/python3 -c 'import sys; sys.stdout.write("a,b,c\n" + "x,,\n" * 1048575)' >"$work/1m.csv"
  printf '{"cmd":"merge_and_export","args":{"files":[%s],"settings":{"outputPath":"%s","format":"xlsx","includeHeader":true,"deduplicate":false,"mergeDirection":"vertical","keepUnmatched":true,"selectedUnmatchedColumns":[],"renameDuplicates":false,"skipDuplicateColumns":false,"joinColumns":[],"columnOrder":[]}}}\n' \
    "$(config "$work/1m.csv")" "$data/written_1m_rows.xlsx" | "${invokes[0]}" >/dev/null
fi
for invoke in "${invokes[@]}"; do
  echo "$invoke"
  run "$invoke" "parse_file written_1m_rows" \
    "{\"cmd\":\"parse_file\",\"args\":{\"path\":\"$data/written_1m_rows.xlsx\"}}"
done
