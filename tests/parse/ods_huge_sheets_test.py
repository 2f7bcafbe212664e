#!/usr/bin/python3
"""ODS files of a few hundred bytes whose sheets each claim the largest used range (2^25
cells, about 1.3 GB once built), run through vexmar-invoke under an address-space limit:
probing one must build one sheet's cells, not sixteen (which took 8 GB), and previewing a small
sheet behind fifteen such sheets must build none of them.

Usage: ods_huge_sheets_test.py PATH-TO-vexmar-invoke
"""
import json
import os
import subprocess
import sys
import tempfile
import zipfile

PROBE_LIMIT = 2 << 30
PREVIEW_LIMIT = 512 << 20

NAMESPACES = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
              'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
              'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')

# 2,048 rows of 16,384 cells holding 1: exactly the most cells a used range may hold.
HUGE_SHEET = ('<table:table table:name="{name}"><table:table-row table:number-rows-repeated="2048">'
              '<table:table-cell table:number-columns-repeated="16384" office:value-type="float" office:value="1"/>'
              '</table:table-row></table:table>')

SMALL_SHEET = ('<table:table table:name="{name}">'
               '<table:table-row><table:table-cell office:value-type="string"><text:p>id</text:p></table:table-cell>'
               '<table:table-cell office:value-type="string"><text:p>name</text:p></table:table-cell></table:table-row>'
               '<table:table-row><table:table-cell office:value-type="float" office:value="7"/>'
               '<table:table-cell office:value-type="string"><text:p>x</text:p></table:table-cell></table:table-row>'
               '</table:table>')


def write_ods(path, tables):
    content = (f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {NAMESPACES}>'
               f'<office:body><office:spreadsheet>{"".join(tables)}</office:spreadsheet></office:body>'
               '</office:document-content>')
    with zipfile.ZipFile(path, "w") as package:
        package.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        package.writestr("content.xml", content, zipfile.ZIP_DEFLATED)


def invoke(program, limit, command, args):
    request = json.dumps({"cmd": command, "args": args}) + "\n"
    run = subprocess.run(["prlimit", f"--as={limit}", program], input=request,
                         capture_output=True, text=True)
    if run.returncode != 0 or not run.stdout.strip():
        return {"exit": run.returncode, "stderr": run.stderr[-2000:]}
    return json.loads(run.stdout.splitlines()[0])


def main() -> int:
    program = sys.argv[1]
    failures = []

    def check(name, actual, expected):
        if actual != expected:
            failures.append(f"{name}:\n  expected {str(expected)[:300]}\n  actual   {str(actual)[:300]}")

    with tempfile.TemporaryDirectory() as folder:
        all_huge = os.path.join(folder, "sixteen_huge_sheets.ods")
        write_ods(all_huge, [HUGE_SHEET.format(name=f"S{i}") for i in range(16)])
        check("fixture stays tiny", os.path.getsize(all_huge) < 1024, True)
        answer = invoke(program, PROBE_LIMIT, "parse_file", {"path": all_huge})
        meta = answer.get("ok", {})
        check("probe answers", answer if "ok" not in answer else "ok", "ok")
        check("probe sheets", meta.get("sheets"), [f"S{i}" for i in range(16)])
        check("probe row count", meta.get("rowCount"), 2047)
        columns = meta.get("columns") or []
        check("probe columns", (len(columns), set(columns)), (16384, {"1"}))

        # The last sheet is a small table behind fifteen huge ones.
        last_small = os.path.join(folder, "small_sheet_last.ods")
        write_ods(last_small, [HUGE_SHEET.format(name=f"S{i}") for i in range(15)] + [SMALL_SHEET.format(name="Small")])
        file_config = {"path": last_small, "sheetIndex": 15, "headerRow": 0, "columnMap": {},
                       "skipEmptyRows": False, "excludedColumns": []}
        answer = invoke(program, PREVIEW_LIMIT, "get_preview",
                        {"files": [file_config], "mergeDirection": "vertical", "keepUnmatched": False,
                         "renameDuplicates": False, "joinColumns": []})
        check("preview of the last sheet", answer, {"ok": [{"id": "7", "name": "x"}]})

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
