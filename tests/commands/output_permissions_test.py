#!/usr/bin/python3
"""merge_and_export over existing files, run as user nobody: root may write any file, so the
permission rules only show for an ordinary user. Each case sets up a folder as root, runs
vexmar-invoke through setpriv as nobody, and checks the answer and the files as root.

Usage: output_permissions_test.py PATH-TO-vexmar-invoke
Exits 77 (skipped) when setpriv is missing or the test does not run as root.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

NOBODY = 65534
SETPRIV = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
SKIPPED = 77


def merge_request(inputs, output, fmt):
    files = [{"path": path, "sheetIndex": 0, "headerRow": 0, "columnMap": {}, "skipEmptyRows": False,
              "excludedColumns": []} for path in inputs]
    settings = {"outputPath": output, "format": fmt, "includeHeader": True, "deduplicate": False,
                "mergeDirection": "vertical", "keepUnmatched": True, "selectedUnmatchedColumns": [],
                "renameDuplicates": False, "skipDuplicateColumns": False, "joinColumns": [], "columnOrder": []}
    return {"cmd": "merge_and_export", "args": {"files": files, "settings": settings}}


def run_as_nobody(program, request):
    run = subprocess.run(SETPRIV + [program], input=json.dumps(request) + "\n", capture_output=True, text=True,
                         timeout=60)
    if run.returncode != 0 or not run.stdout:
        return {"crash": run.returncode, "stderr": run.stderr}
    return json.loads(run.stdout.splitlines()[0])


def make_folder(root, name, owner, mode):
    path = os.path.join(root, name)
    os.mkdir(path)
    os.chown(path, owner, owner)
    os.chmod(path, mode)
    return path


def make_file(folder, name, data, owner, mode):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    os.chown(path, owner, owner)
    os.chmod(path, mode)
    return path


def main() -> int:
    program = sys.argv[1]
    if shutil.which("setpriv") is None or os.geteuid() != 0:
        print("skipped: needs setpriv and root to act as user nobody")
        return SKIPPED
    failures = []

    def check(name, actual, expected):
        if actual != expected:
            failures.append(f"{name}:\n  expected {expected!r:.200}\n  actual   {actual!r:.200}")

    # (case, output format, folder owner and mode, file owner and mode, expected answer)
    refused_csv = {"err": "Could not create file: Permission denied (os error 13)"}
    refused_xlsx = {"err": "Failed to save XLSX: Permission denied (os error 13)"}
    refusals = [
        ("read-only file of the user", "csv", (NOBODY, 0o777), (NOBODY, 0o444), refused_csv),
        ("read-only file of the user", "xlsx", (NOBODY, 0o777), (NOBODY, 0o444), refused_xlsx),
        ("another user's file in the user's folder", "csv", (NOBODY, 0o777), (0, 0o644), refused_csv),
        ("another user's file in the user's folder", "xlsx", (NOBODY, 0o777), (0, 0o644), refused_xlsx),
        ("another user's file in another user's folder", "csv", (0, 0o755), (0, 0o644), refused_csv),
    ]
    with tempfile.TemporaryDirectory() as root:
        os.chmod(root, 0o755)
        inputs = make_folder(root, "inputs", 0, 0o755)
        data = make_file(inputs, "in.csv", b"a\n1\n", 0, 0o644)

        for index, (case, fmt, (folder_owner, folder_mode), (file_owner, file_mode), expected) in enumerate(refusals):
            name = f"{case} ({fmt})"
            folder = make_folder(root, f"refusal{index}", folder_owner, folder_mode)
            target = make_file(folder, "out." + fmt, b"precious", file_owner, file_mode)
            check(name + ": answer", run_as_nobody(program, merge_request([data], target, fmt)), expected)
            with open(target, "rb") as f:
                check(name + ": old file untouched", f.read(), b"precious")
            check(name + ": nothing else in the folder", os.listdir(folder), ["out." + fmt])

        # A file the user may write in a folder where they may create nothing: written in place.
        folder = make_folder(root, "in_place", 0, 0o755)
        # (The CSV is shorter than the old contents: they must be cut off.)
        for fmt, start in (("csv", None), ("xlsx", b"PK\x03\x04")):
            target = make_file(folder, "out." + fmt, b"old contents, longer than a CSV", NOBODY, 0o640)
            inode = os.stat(target).st_ino
            check(f"in place {fmt}: answer", run_as_nobody(program, merge_request([data], target, fmt)),
                  {"ok": target})
            with open(target, "rb") as f:
                written = f.read()
            if start is None:
                check(f"in place {fmt}: contents", written, b"a\n1\n")
            else:
                check(f"in place {fmt}: contents", written[:len(start)], start)
            after = os.stat(target)
            check(f"in place {fmt}: the same file", (after.st_ino, after.st_uid, after.st_mode & 0o7777),
                  (inode, NOBODY, 0o640))
        new_file = os.path.join(folder, "new.csv")
        check("in place: no new file", run_as_nobody(program, merge_request([data], new_file, "csv")), refused_csv)
        check("in place: nothing else in the folder", sorted(os.listdir(folder)), ["out.csv", "out.xlsx"])

        # The user's own private file in their own folder is replaced and stays private.
        folder = make_folder(root, "private", NOBODY, 0o700)
        for fmt in ("csv", "xlsx"):
            target = make_file(folder, "out." + fmt, b"old", NOBODY, 0o600)
            check(f"private {fmt}: answer", run_as_nobody(program, merge_request([data], target, fmt)), {"ok": target})
            check(f"private {fmt}: mode", os.stat(target).st_mode & 0o7777, 0o600)
        check("private: nothing else in the folder", sorted(os.listdir(folder)), ["out.csv", "out.xlsx"])

    for failure in failures:
        print(failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
