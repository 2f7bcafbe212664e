#!/usr/bin/python3
"""merge_and_export over existing files, run as user nobody: root may write any file, so the
permission rules only show for an ordinary user. Each case sets up a folder as root, runs
vexmar-invoke through setpriv as nobody, and checks the answer and the files as root.

Usage: output_permissions_test.py PATH-TO-vexmar-invoke [--full-disk]
With --full-disk, the file written in place sits on a small file system of its own (a tmpfs
mounted for the test) that the new contents do not fit.
Exits 77 (skipped) when setpriv is missing, the test does not run as root, or (--full-disk)
no file system can be mounted here.
"""
import json
import os
import random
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


def run_as_nobody(program, request, env=None):
    run = subprocess.run(SETPRIV + [program], input=json.dumps(request) + "\n", capture_output=True, text=True,
                         timeout=60, env=env)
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


def free_bytes(folder):
    info = os.statvfs(folder)
    return info.f_bfree * info.f_frsize


def full_disk_cases(program, root, check):
    """A file the user may write, in a folder where they may create nothing, on a disk too small
    for the new contents: the old file must stay whole, and the space tried for be given back.
    Contents that fit are written. Answers a reason to skip, or None."""
    disk = make_folder(root, "disk", 0, 0o755)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m,mode=0755", "vexmar-test", disk],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        return "cannot mount a tmpfs here: " + mounted.stderr.strip()
    try:
        # The contents wait in the user's temporary folder, which has room.
        staging = make_folder(root, "staging", NOBODY, 0o700)
        env = dict(os.environ, TMPDIR=staging)
        inputs = make_folder(root, "big_inputs", 0, 0o755)
        rows = random.Random(7)

        def csv_of(size):  # random hexadecimal text, which compresses little
            lines = [b"a"] + [rows.randbytes(32).hex().encode() for _ in range(size // 65)]
            return b"\n".join(lines) + b"\n"

        too_big = make_file(inputs, "too_big.csv", csv_of(6 << 20), 0, 0o644)
        fitting_csv = csv_of(3 << 19)
        fitting = make_file(inputs, "fitting.csv", fitting_csv, 0, 0o644)
        old = bytes(rows.randbytes(1 << 20))
        for fmt, error in (("csv", "Failed to write"), ("xlsx", "Failed to save XLSX")):
            target = make_file(disk, "out." + fmt, old, NOBODY, 0o644)
            free = free_bytes(disk)
            check(f"full disk {fmt}: answer", run_as_nobody(program, merge_request([too_big], target, fmt), env),
                  {"err": error + ": No space left on device (os error 28)"})
            with open(target, "rb") as f:
                check(f"full disk {fmt}: old file whole", f.read() == old, True)
            check(f"full disk {fmt}: space given back", free_bytes(disk), free)
            check(f"full disk {fmt}: nothing else on the disk", os.listdir(disk), ["out." + fmt])
            os.unlink(target)
        # 1.5 MiB over a file of 1 MiB, with 1 MiB free: it fits.
        target = make_file(disk, "out.csv", old, NOBODY, 0o644)
        check("fits on the disk: answer", run_as_nobody(program, merge_request([fitting], target, "csv"), env),
              {"ok": target})
        with open(target, "rb") as f:
            check("fits on the disk: contents", f.read() == fitting_csv, True)
        check("nothing left in the temporary folder", os.listdir(staging), [])
    finally:
        subprocess.run(["umount", disk], check=True)
    return None


def main() -> int:
    program = sys.argv[1]
    if shutil.which("setpriv") is None or os.geteuid() != 0:
        print("skipped: needs setpriv and root to act as user nobody")
        return SKIPPED
    failures = []

    def check(name, actual, expected):
        if actual != expected:
            failures.append(f"{name}:\n  expected {expected!r:.200}\n  actual   {actual!r:.200}")

    if sys.argv[2:] == ["--full-disk"]:
        with tempfile.TemporaryDirectory() as root:
            os.chmod(root, 0o755)
            skip = full_disk_cases(program, root, check)
        if skip:
            print("skipped: " + skip)
            return SKIPPED
        return report(failures)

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

    return report(failures)


def report(failures):
    for failure in failures:
        print(failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
