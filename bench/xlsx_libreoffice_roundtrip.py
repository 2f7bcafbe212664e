#!/usr/bin/python3
"""The XLSX export read back by LibreOffice: every case is a CSV input that vexmar-invoke merges
and exports to XLSX (with its header row); LibreOffice converts that workbook to CSV, and the
cells are compared with the input's (an empty text writes no cell, so it is compared as none).

Usage: /usr/bin/python3 bench/xlsx_libreoffice_roundtrip.py [VEXMAR_INVOKE]
Needs soffice (apt-get install libreoffice-calc-nogui), which the test suite does not; the
1,048,576-row case takes LibreOffice about half a minute. Prints one line per case and ends
with a non-zero status when any differs.

LibreOffice keeps a carriage return followed by a line feed inside a cell as one line feed (a
lone carriage return it keeps), whichever way the file spells the carriage return ("&#13;" or
"_x000D_"): the comparison expects that of it and says so.
"""
import csv
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
INVOKE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "tools", "vexmar-invoke")
MAX_CHARS = 32767

TEXTS = [
    "plain", "007", " leading", "trailing ", "\tx\t", "lf\nonly", "cr\ronly", "\r\n",
    "a&b<c>d\"e'f", "]]></t></is>", "\u00e9\u4e2d\u0645\u0410", "\U0001F600\U00010348",
    "\u0085\u00a0\uFFFD", "_x004", "_X0041_", "x005F_", "_x0041_", "_x005F_", "_xD83D__xDE00_",
    "a\0b", "\x01\x08\x0b\x1f", "\uFFFE\uFFFF", "_x1234\x01",
    "_x4_", "_x04_", "_x004_", "_xa_", "_xD_", "_x41_", "_x004\x01", "_x1\x01", "_x_", "_x12345_",
]

CASES = {
    "escapes": [["text"]] + [[text] for text in TEXTS],
    "no columns": [],
    "header only": [["a", "b"]],
    "long texts": [["ascii", "astral", "nul", "controls"],
                   ["a" * MAX_CHARS, "\U0001F600" * MAX_CHARS, "b" * (MAX_CHARS - 1) + "\0",
                    "\x01" * MAX_CHARS]],
    "16,384 columns": [["c%d" % i for i in range(16384)], ["v%d" % i for i in range(16384)]],
    "1,048,576 rows": [["row"]] + [["r%d" % i] for i in range(1048575)],
}


def cells(rows):
    return {(r, c): text for r, row in enumerate(rows) for c, text in enumerate(row) if text != ""}


def request(inputs, output):
    files = [{"path": p, "sheetIndex": 0, "headerRow": 0, "columnMap": {}, "skipEmptyRows": False,
              "excludedColumns": []} for p in inputs]
    settings = {"outputPath": output, "format": "xlsx", "includeHeader": True, "deduplicate": False,
                "mergeDirection": "vertical", "keepUnmatched": True, "selectedUnmatchedColumns": [],
                "renameDuplicates": False, "skipDuplicateColumns": False, "joinColumns": [], "columnOrder": []}
    return json.dumps({"cmd": "merge_and_export", "args": {"files": files, "settings": settings}}) + "\n"


def run_case(work, name, rows):
    base = os.path.join(work, name.replace(" ", "_").replace(",", ""))
    with open(base + ".csv", "w", newline="", encoding="utf-8") as f:
        csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator="\n").writerows(rows)
    answer = subprocess.run([INVOKE], input=request([base + ".csv"], base + ".xlsx"), capture_output=True,
                            text=True).stdout
    if '"ok"' not in answer:
        return "export failed: " + answer.strip()
    out = os.path.join(work, "lo")
    subprocess.run(["soffice", "--headless", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false",
                    "--outdir", out, base + ".xlsx"], capture_output=True, check=True)
    with open(os.path.join(out, os.path.basename(base) + ".csv"), newline="", encoding="utf-8") as f:
        read = cells(csv.reader(f))
    expected = cells(rows)
    normalised = sum("\r\n" in text for text in expected.values())
    expected = {key: text.replace("\r\n", "\n") for key, text in expected.items()}
    differences = [(key, expected.get(key), read.get(key)) for key in sorted(set(expected) | set(read))
                   if expected.get(key) != read.get(key)]
    if not differences:
        note = "; %d with CR LF read as LF" % normalised if normalised else ""
        return "same (%d cells%s)" % (len(expected), note)
    shown = "; ".join("%s wrote %r, read %r" % (key, a[:40] if a else a, b[:40] if b else b)
                      for key, a, b in differences[:5])
    return "%d of %d cells differ: %s" % (len(differences), len(expected), shown)


def main():
    version = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.strip()
    print("LibreOffice:", version)
    failed = False
    with tempfile.TemporaryDirectory() as work:
        for name, rows in CASES.items():
            result = run_case(work, name, rows)
            failed |= not result.startswith("same")
            print("%-16s %s" % (name, result), flush=True)
    sys.exit(1 if failed else 0)


main()
