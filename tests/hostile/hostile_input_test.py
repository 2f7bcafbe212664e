#!/usr/bin/python3
"""Hostile input through vexmar-invoke, the commands as the page sends them.

Usage: hostile_input_test.py PATH-TO-vexmar-invoke CASE

Each case generates its own small files and runs the program as a child process:
  wide_header        a million-column CSV merged and written, under a CPU-time limit
  short_records      a 1,000-column header over 1.5 million one-field records, under an
                     address-space limit
  out_of_memory      a file that cannot fit under an address-space limit is answered with a
                     text that names it, at every limit in a sweep, by every command
  files_in_order     files are opened in list order: a FIFO after a failing file is never
                     opened (a load that opened it would wait forever; the test's TIMEOUT
                     is the watchdog)

Address-space limits are set with prlimit, and glibc keeps one malloc arena: each thread's
arena reserves 64 MiB of address space it may never use, which would make the limit measure
the number of cores rather than what the program holds.
"""
import ctypes
import json
import os
import signal
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else ""
MIB = 1024 * 1024


def die_with_parent():
    # A child left waiting on a FIFO must not outlive a test that the watchdog ends.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def file_config(path):
    return {"path": path, "sheetIndex": 0, "headerRow": 0, "columnMap": {}, "skipEmptyRows": False,
            "excludedColumns": []}


def export_settings(output, fmt="csv", deduplicate=False, direction="vertical", join=()):
    return {"outputPath": output, "format": fmt, "includeHeader": True, "deduplicate": deduplicate,
            "mergeDirection": direction, "keepUnmatched": True, "selectedUnmatchedColumns": [],
            "renameDuplicates": False, "skipDuplicateColumns": False, "joinColumns": list(join),
            "columnOrder": []}


def read_text(path):
    """The file's text, or None when the command wrote nothing there."""
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return None


def parse_request(path):
    return {"cmd": "parse_file", "args": {"path": path}}


def preview_request(paths):
    return {"cmd": "get_preview", "args": {"files": [file_config(p) for p in paths], "mergeDirection": "vertical",
                                           "keepUnmatched": True, "renameDuplicates": False, "joinColumns": []}}


def export_request(paths, settings):
    return {"cmd": "merge_and_export", "args": {"files": [file_config(p) for p in paths], "settings": settings}}


def invoke(request, address_space=None, cpu_seconds=None):
    """Runs one request; answers (exit code, the decoded answer line or None)."""
    command = [PROGRAM]
    env = dict(os.environ)
    if address_space is not None:
        command = ["prlimit", f"--as={address_space}"] + command
        env["MALLOC_ARENA_MAX"] = "1"
    if cpu_seconds is not None:
        command = ["prlimit", f"--cpu={cpu_seconds}"] + command
    run = subprocess.run(command, input=json.dumps(request) + "\n", capture_output=True, text=True, env=env,
                         preexec_fn=die_with_parent)
    line = run.stdout.strip()
    return run.returncode, (json.loads(line) if line else None)


class Checks:
    def __init__(self):
        self.failures = []

    def equal(self, name, actual, expected):
        if actual != expected:
            self.failures.append(f"{name}:\n  expected {str(expected)[:400]!r}\n  actual   {str(actual)[:400]!r}")

    def report(self):
        for failure in self.failures:
            print(failure)
        return 1 if self.failures else 0


def case_wide_header(folder, checks):
    # Writing the header once cost the square of the width: a minute of CPU here.
    width = 1_000_000
    path = os.path.join(folder, "wide.csv")
    contents = ",".join(f"c{i}" for i in range(width)) + "\n" + ",".join("x" for _ in range(width)) + "\n"
    with open(path, "w") as f:
        f.write(contents)
    for fmt, delimiter in (("csv", ","), ("tsv", "\t")):
        output = os.path.join(folder, f"out.{fmt}")
        code, answer = invoke(export_request([path], export_settings(output, fmt)), cpu_seconds=30)
        checks.equal(f"{fmt}: exit code", code, 0)
        checks.equal(f"{fmt}: answer", answer, {"ok": output})
        checks.equal(f"{fmt}: written", read_text(output), contents.replace(",", delimiter))


def case_short_records(folder, checks):
    # Padding every short record to the header's width took 6 GB for this 3 MB file.
    path = os.path.join(folder, "short.csv")
    with open(path, "w") as f:
        f.write(",".join(f"h{i}" for i in range(1000)) + "\n" + "1\n" * 1_500_000)
    limit = 1024 * MIB
    code, answer = invoke(preview_request([path]), address_space=limit)
    checks.equal("preview: exit code", code, 0)
    rows = (answer or {}).get("ok") or []
    checks.equal("preview: rows", len(rows), 100)
    expected_row = {f"h{i}": "1" if i == 0 else "" for i in range(1000)}
    checks.equal("preview: first row", rows[0] if rows else answer, expected_row)
    # Both files stacked and their three million equal rows dropped.
    output = os.path.join(folder, "deduplicated.csv")
    code, answer = invoke(export_request([path, path], export_settings(output, deduplicate=True)),
                          address_space=limit)
    checks.equal("export: exit code", code, 0)
    checks.equal("export: answer", answer, {"ok": output})
    header = ",".join(f"h{i}" for i in range(1000))
    checks.equal("export: written", read_text(output), header + "\n1" + "," * 999 + "\n")
    # Joined to a file of the same shape under other names: each row of the left file takes
    # the right file's first row for its key, whose other cells are absent.
    right = os.path.join(folder, "short_right.csv")
    with open(right, "w") as f:
        f.write("k," + ",".join(f"r{i}" for i in range(1, 1000)) + "\n" + "1\n" * 1_500_000)
    request = preview_request([path, right])
    request["args"].update(mergeDirection="horizontal", joinColumns=["h0", "k"])
    code, answer = invoke(request, address_space=limit)
    checks.equal("join preview: exit code", code, 0)
    rows = (answer or {}).get("ok") or []
    checks.equal("join preview: rows", len(rows), 100)
    expected_row.update({f"r{i}": "" for i in range(1, 1000)})
    checks.equal("join preview: first row", rows[0] if rows else answer, expected_row)


def case_out_of_memory(folder, checks):
    # 40 MB of short fields: the text and eight cells a record need about 250 MB.
    path = os.path.join(folder, "big.csv")
    with open(path, "w") as f:
        f.write("a,b,c,d,e,f,g,h\n")
        record = "1,2,3,4,5,6,7,8\n"
        f.write(record * (40 * MIB // len(record)))
    load_text = f"Not enough memory to load '{path}'"
    output = os.path.join(folder, "out.csv")
    requests = {
        "parse_file": parse_request(path),
        "get_preview": preview_request([path]),
        "merge_and_export": export_request([path, path], export_settings(output, deduplicate=True)),
        "join": export_request([path, path], export_settings(output, direction="horizontal", join=["a"])),
    }
    # Far too little for the file: every command names it.
    for name, limit in (("parse_file", 40 * MIB), ("get_preview", 150 * MIB), ("merge_and_export", 150 * MIB)):
        code, answer = invoke(requests[name], address_space=limit)
        checks.equal(f"{name} at {limit // MIB} MiB: exit code", code, 0)
        checks.equal(f"{name} at {limit // MIB} MiB: answer", answer, {"err": load_text})
    # Wherever memory runs out, the answer is the result or a text that says so.
    allowed = {load_text, "Not enough memory to merge the files", f"Not enough memory to write '{output}'"}
    for limit in range(200 * MIB, 700 * MIB, 100 * MIB):
        for name, request in requests.items():
            code, answer = invoke(request, address_space=limit)
            checks.equal(f"{name} at {limit // MIB} MiB: exit code", code, 0)
            ok = isinstance(answer, dict) and ("ok" in answer or answer.get("err") in allowed)
            checks.equal(f"{name} at {limit // MIB} MiB: result or memory text", answer if not ok else "fine", "fine")


def case_files_in_order(folder, checks):
    fifo = os.path.join(folder, "waits.csv")
    os.mkfifo(fifo)
    good = os.path.join(folder, "good.csv")
    with open(good, "w") as f:
        f.write("a\n1\n")
    missing = os.path.join(folder, "missing.csv")
    missing_book = os.path.join(folder, "missing.xlsx")
    output = os.path.join(folder, "out.csv")
    missing_text = "Could not read file: No such file or directory (os error 2)"
    cases = [
        ("missing first", [missing, fifo], missing_text),
        ("missing after a good one", [good, missing, fifo], missing_text),
        ("unsupported second", [good, os.path.join(folder, "notes.xlsm"), fifo], "Unsupported format: .xlsm"),
        ("missing workbook first", [missing_book, fifo], None),
    ]
    for name, paths, text in cases:
        for command, request in (("get_preview", preview_request(paths)),
                                 ("merge_and_export", export_request(paths, export_settings(output)))):
            code, answer = invoke(request)
            checks.equal(f"{name}, {command}: exit code", code, 0)
            if text is None:
                error = (answer or {}).get("err", "")
                checks.equal(f"{name}, {command}: answer", error.startswith(f"Could not open '{missing_book}': "), True)
            else:
                checks.equal(f"{name}, {command}: answer", answer, {"err": text})
    checks.equal("nothing written", os.path.exists(output), False)


CASES = {
    "wide_header": case_wide_header,
    "short_records": case_short_records,
    "out_of_memory": case_out_of_memory,
    "files_in_order": case_files_in_order,
}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        print(__doc__)
        return 2
    checks = Checks()
    with tempfile.TemporaryDirectory() as folder:
        CASES[sys.argv[2]](folder, checks)
    return checks.report()


if __name__ == "__main__":
    sys.exit(main())
