#!/usr/bin/python3
"""Hostile workbooks read by vexmar-invoke under an address-space limit: each must answer, with
its data or a clear text, within memory far below what it once took.

Usage: hostile_workbooks_test.py PATH-TO-vexmar-invoke

The workbooks are made at test time (tests/fixtures/workbooks/make_hostile_workbooks.py), the
parts that inflate far at a quarter of their full size. Every run gets MALLOC_ARENA_MAX=2, so
that the address space a run takes is what it allocates, not the malloc arenas its threads
reserve. Time is not tested here: bench/hostile_workbooks.sh measures it, with the workbooks whose
point is time alone (a flood of namespace prefixes).
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures", "workbooks"))
import make_hostile_workbooks  # noqa: E402

MB = 1 << 20


def file_config(path):
    return {"path": path, "sheetIndex": 0, "headerRow": 0, "columnMap": {}, "skipEmptyRows": False,
            "excludedColumns": []}


def run(program, request, limit_mb):
    """The answer to one request, run under `prlimit --as`, or a text saying how the run ended."""
    env = dict(os.environ, MALLOC_ARENA_MAX="2")
    command = ["prlimit", f"--as={limit_mb * MB}", program]
    try:
        done = subprocess.run(command, input=json.dumps(request) + "\n", capture_output=True, text=True, env=env,
                              timeout=600)
    except subprocess.TimeoutExpired:
        return {"hung": True}
    if done.returncode != 0 or not done.stdout.strip():
        return {"crashed": done.returncode, "stderr": done.stderr[-300:]}
    return json.loads(done.stdout.splitlines()[0])


def main():
    program = sys.argv[1]
    failures = []

    def check(name, actual, expected):
        if actual != expected:
            failures.append(f"{name}:\n  expected {str(expected)[:300]}\n  actual   {str(actual)[:300]}")

    with tempfile.TemporaryDirectory() as folder:
        made = make_hostile_workbooks.make_all(folder)

        def probe(name, limit_mb):
            return run(program, {"cmd": "parse_file", "args": {"path": made[name]["path"]}}, limit_mb)

        def sheet_error(detail):
            return {"err": "Could not read sheet 'Sheet1': Xlsx error: " + detail}

        # A value in A1 and one at the far corner of a used range of 2^25 cells: the probe once
        # took 530 MB, a preview 1.8 GB and a merge of six such files 10 GB.
        answer = probe("sparse_corner.xlsx", 256)
        check("sparse corner: columns", len(answer.get("ok", {}).get("columns", [])), 16384)
        check("sparse corner: rows", answer.get("ok", {}).get("rowCount"), 2047)
        corner = made["sparse_corner_named.xlsx"]["path"]
        preview = run(program, {"cmd": "get_preview", "args": {
            "files": [file_config(corner)] * 6, "mergeDirection": "vertical", "keepUnmatched": False,
            "renameDuplicates": False, "joinColumns": []}}, 768)
        rows = preview.get("ok", [])
        check("sparse corner, six merged: preview rows", len(rows), 100)
        check("sparse corner, six merged: a row", rows[0]["16384"] if rows else None, "")
        with tempfile.TemporaryDirectory() as out:
            output = os.path.join(out, "merged.xlsx")
            merged = run(program, {"cmd": "merge_and_export", "args": {
                "files": [file_config(corner)] * 6,
                "settings": {"outputPath": output, "format": "xlsx", "includeHeader": True, "deduplicate": False,
                             "mergeDirection": "vertical", "keepUnmatched": True, "selectedUnmatchedColumns": [],
                             "renameDuplicates": False, "skipDuplicateColumns": False, "joinColumns": [],
                             "columnOrder": []}}}, 768)
            check("sparse corner, six merged: export", merged, {"ok": output})

        # 256 MB of empty shared strings: once 16 bytes and more each, now a fraction of a byte.
        answer = probe("empty_shared_strings.xlsx", 320)
        check("empty shared strings", answer.get("ok", {}).get("columns"), ["", ""])

        # Shared strings of one letter each, beyond what their compressed size may take.
        budget = 256 * MB
        compressed = made["shared_string_flood.xlsx"]["compressed"]
        check("shared string flood", probe("shared_string_flood.xlsx", 1024), sheet_error(
            f"Shared strings need more than {budget} bytes of memory, from a part of {compressed} compressed bytes"))

        # One cell named over and over: every repeat was kept until the end.
        check("repeated cell", probe("repeated_cell.xlsx", 256).get("ok", {}).get("columns"), ["7", "3"])

        # Hundreds of millions of tiny elements, rows without number or cells of one row without
        # value: reading them all took minutes; beyond a few per compressed byte they are refused.
        for name in ("empty_rows.xlsx", "empty_cells.xlsx"):
            check(name, probe(name, 256), sheet_error(
                f"More than {64 << 20} XML elements in a part of {made[name]['compressed']} compressed bytes"))

        # A CR LF cut by the end of an inflated chunk is one line end.
        check("CR LF at a chunk's end", probe("crlf_at_chunk_end.xlsx", 256),
              sheet_error(made["crlf_at_chunk_end.xlsx"]["error"]))

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
