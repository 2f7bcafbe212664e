#!/usr/bin/python3
"""vexmar-invoke as a process: one answer line per request line, bad lines answered and skipped.

Usage: vexmar_invoke_test.py PATH-TO-vexmar-invoke
"""
import base64
import json
import os
import subprocess
import sys
import tempfile


def main() -> int:
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        csv_path = os.path.join(folder, "people.csv")
        with open(csv_path, "wb") as f:
            f.write('id;name\n1;"Zo\u00eb ""Z"""\n2;x\n'.encode())
        requests = [
            json.dumps({"cmd": "parse_file", "args": {"path": csv_path}}),
            "this is not json",
            json.dumps({"cmd": "parse_file", "args": {"path": None}}),
            json.dumps({"cmd": "parse_file", "bytes": base64.b64encode(b"\x00\x01").decode()}),
            json.dumps({"cmd": "Parse_file", "args": {"path": csv_path}}),
            json.dumps({"cmd": "parse_file", "args": {"path": os.path.join(folder, "missing.tsv")}}),
            json.dumps({"nocmd": 1}),
            json.dumps({"cmd": "parse_file", "args": {"path": csv_path}}),
            '{"cmd": "parse_file", "args": {"path": ' + "[" * 60000 + "]" * 60000 + "}}",
        ]
        run = subprocess.run([program], input="\n".join(requests) + "\n", capture_output=True, text=True, timeout=60)
        lines = run.stdout.splitlines()
        failures = []

        def check(name, actual, expected):
            if actual != expected:
                failures.append(f"{name}:\n  expected {expected!r}\n  actual   {actual!r}")

        check("exit code", run.returncode, 0)
        check("one line per request", len(lines), len(requests))
        answers = [json.loads(line) for line in lines]
        meta = {
            "path": csv_path,
            "filename": "people.csv",
            "format": "csv",
            "sheets": ["Sheet1"],
            "rowCount": 2,
            "columns": ["id", "name"],
            "previewRows": [["1", 'Zo\u00eb "Z"'], ["2", "x"]],
        }
        check("parse_file", answers[0], {"ok": meta})
        check("not json", list(answers[1].keys()), ["err"])
        check("null path", answers[2],
              {"err": "invalid args `path` for command `parse_file`: invalid type: null, expected a string"})
        check("bytes payload", answers[3],
              {"err": "invalid args `path` for command `parse_file`: command parse_file expected a value for key "
                      "path but the IPC call used a bytes payload"})
        check("unknown command", answers[4], {"err": "Command Parse_file not found"})
        check("missing file", answers[5], {"err": "Could not read file: No such file or directory (os error 2)"})
        check("no cmd", list(answers[6].keys()), ["err"])
        check("reads on after bad lines", answers[7], {"ok": meta})
        check("too deep", answers[8], {"err": "invalid request: nested deeper than 128 levels"})
        check("compact answer line", lines[0].startswith('{"ok": {"path":'), True)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
