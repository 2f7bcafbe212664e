#!/usr/bin/env bash
# XLSX exports around the 4 GiB ZIP64 bound, read back the ways readers go through a ZIP:
# front to back like streaming readers (tests/support/walk_zip_stream.py, and Java's
# ZipInputStream when `java` is installed: apt-get install default-jre-headless), and through
# the central directory (unzip -t, Python's zipfile).
#
#   bench/xlsx_zip64_bench.sh [DATA_DIR] [COLUMNS...]
#
# Each case is 1,000,000 rows of short texts (about 56 bytes of sheet XML a cell) in COLUMNS
# columns (default 40 76 80: sheets of about 2.2, 4.2 and 4.4 GB). The CSV inputs are made once
# in DATA_DIR (default /tmp/vexmar-zip64); the workbook goes there too, one at a time. Set
# VEXMAR_INVOKE to choose the binary (default build/tools/vexmar-invoke). Prints per case the
# export's time and each reader's verdict; ends with a non-zero status when any reader fails.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=${1:-/tmp/vexmar-zip64}
shift || true
columns=("$@")
[ ${#columns[@]} -eq 0 ] && columns=(40 76 80)
invoke=${VEXMAR_INVOKE:-$here/../build/tools/vexmar-invoke}
walker=$here/../tests/support/walk_zip_stream.py
mkdir -p "$data"
failed=0

# Java's streaming reader: every entry read to its end, which checks its data descriptor.
java_reader=$data/ZipStreamRead.java
cat >"$java_reader" <<'EOF'
import java.io.*;
import java.util.zip.*;

public class ZipStreamRead {
  public static void main(String[] args) throws IOException {
    byte[] buffer = new byte[1 << 20];
    try (ZipInputStream in = new ZipInputStream(new BufferedInputStream(new FileInputStream(args[0]), 1 << 20))) {
      for (ZipEntry entry; (entry = in.getNextEntry()) != null;) {
        long size = 0;
        for (int got; (got = in.read(buffer)) > 0;) size += got;
        System.out.println(entry.getName() + " " + size);
      }
    }
  }
}
EOF

make_csv() {
  local path=$1 count=$2
  [ -f "$path" ] && return
  /usr/bin/python3 - "$path" "$count" <<'EOF'
import sys
path, count = sys.argv[1], int(sys.argv[2])
# 1,000 distinct rows, repeated: short texts of three to four characters.
lines = [",".join("t%d" % ((row * 31 + column) % 1000) for column in range(count)) + "\n" for row in range(1000)]
with open(path + ".part", "w") as f:
    f.write(",".join("c%d" % column for column in range(count)) + "\n")
    for block in range(1000):
        f.writelines(lines)
import os
os.rename(path + ".part", path)
EOF
}

# Runs a reader and prints its verdict: "ok" and its time (and its line for the sheet), or its
# last line of complaint.
check() {
  local name=$1
  shift
  local start end output
  start=$(date +%s.%N)
  if output=$("$@" 2>&1); then
    end=$(date +%s.%N)
    printf '  %-16s ok (%.0f s) %s\n' "$name" "$(echo "$end - $start" | bc)" "$(echo "$output" | grep sheet1)"
  else
    # The first line that names the fault (a Java exception's message, not its stack).
    printf '  %-16s FAILED: %s\n' "$name" "$( (echo "$output" | grep -m1 -E 'Exception|walk_zip_stream|error' ||
      echo "$output" | tail -1) | cut -c1-200)"
    failed=1
  fi
}

echo "vexmar-invoke: $invoke"
for count in "${columns[@]}"; do
  csv=$data/rows1m_cols$count.csv
  make_csv "$csv" "$count"
  xlsx=$data/out.xlsx
  rm -f "$xlsx"
  request=$(printf '{"cmd":"merge_and_export","args":{"files":[{"path":"%s","sheetIndex":0,"headerRow":0,"columnMap":{},"skipEmptyRows":false,"excludedColumns":[]}],"settings":{"outputPath":"%s","format":"xlsx","includeHeader":true,"deduplicate":false,"mergeDirection":"vertical","keepUnmatched":true,"selectedUnmatchedColumns":[],"renameDuplicates":false,"skipDuplicateColumns":false,"joinColumns":[],"columnOrder":[]}}}' "$csv" "$xlsx")
  start=$(date +%s.%N)
  answer=$(echo "$request" | "$invoke")
  end=$(date +%s.%N)
  if [[ $answer != *'"ok"'* ]]; then
    echo "1M x $count: export failed: $answer"
    failed=1
    continue
  fi
  sheet=$(/usr/bin/python3 -c "import sys, zipfile; i = zipfile.ZipFile(sys.argv[1]).getinfo('xl/worksheets/sheet1.xml'); print(i.file_size, i.compress_size)" "$xlsx")
  printf '1M x %d: export %.1f s; sheet %s bytes, %s compressed; file %s bytes\n' "$count" \
    "$(echo "$end - $start" | bc)" ${sheet% *} ${sheet#* } "$(stat -c %s "$xlsx")"
  check "front to back" /usr/bin/python3 "$walker" "$xlsx"
  command -v java >/dev/null && check "ZipInputStream" java "$java_reader" "$xlsx"
  check "unzip -t" unzip -tqq "$xlsx"
  check "zipfile" /usr/bin/python3 -c "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip())" "$xlsx"
done
rm -f "$data/out.xlsx"
exit $failed
