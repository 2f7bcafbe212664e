#!/usr/bin/env python3
"""Table of suite logs and exit codes with the counts test.sh must take from them."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from suite_counts import suite_counts  # noqa: E402

CTEST_FAILED = """\
58/60 Test #58: vexmar_merge_tests ...............   Passed    3.10 sec
95% tests passed, 3 tests failed out of 60

Total Test time (real) =  41.22 sec

The following tests FAILED:
\t 12 - Export.Xlsx (Failed)
\t 13 - Probe.Fifo (Timeout)
\t 14 - Fuzz.Csv (SEGFAULT)
Errors while running CTest
"""

VITEST_MIXED = """\
\x1b[31m\u23af\u23af\u23af Failed Suites 1 \u23af\u23af\u23af\x1b[39m
Error: Failed to resolve import "./does-not-exist" from "src/zz_broken.test.ts".
\u23af\u23af\u23af Failed Tests 1 \u23af\u23af\u23af
AssertionError: expected 1 to be 2
\u23af\u23af\u23af Unhandled Errors \u23af\u23af\u23af
\x1b[2m Test Files \x1b[22m \x1b[1m\x1b[31m2 failed\x1b[39m\x1b[22m\x1b[2m | \x1b[22m\x1b[1m\x1b[32m1 passed\x1b[39m (3)
\x1b[2m      Tests \x1b[22m \x1b[1m\x1b[31m1 failed\x1b[39m\x1b[22m\x1b[2m | \x1b[22m\x1b[1m\x1b[32m3 passed\x1b[39m (4)
\x1b[2m     Errors \x1b[22m \x1b[1m\x1b[31m1 error\x1b[39m
\x1b[2m   Duration \x1b[22m 1.20s
"""

CASES = [
    # kind, log, exit code, (passed, failed), what the case shows
    ("ctest", "100% tests passed, 0 tests failed out of 93\n", 0, (93, 0), "all pass"),
    ("ctest", CTEST_FAILED, 8, (57, 3), "failures, a timeout and a crash"),
    ("ctest", "99% tests passed, 1 test failed out of 120\n", 8, (119, 1), "one failure, singular"),
    ("ctest", "No tests were found!!!\n", 0, (0, 1), "no tests is no report"),
    ("ctest", "100% tests passed, 0 tests failed out of 5\n", 2, (5, 1), "exit code without failures"),
    ("ctest", "Segmentation fault (core dumped)\n", 139, (0, 1), "ctest itself crashed"),
    ("vitest", "\x1b[2m Test Files \x1b[22m 15 passed (15)\n\x1b[2m      Tests \x1b[22m 275 passed (275)\n", 0,
     (275, 0), "all pass, coloured"),
    ("vitest", VITEST_MIXED, 1, (3, 3), "failed test, unloadable file and unhandled error"),
    ("vitest", " Test Files  1 failed (1)\n", 1, (0, 1), "the only file did not load"),
    ("vitest", "      Tests  2 failed | 10 passed | 1 skipped (13)\n", 1, (10, 2), "skipped counts neither way"),
    ("vitest", "Error: Cannot find module 'vitest'\n", 1, (0, 1), "vitest did not start"),
    ("pytest", "..F.E\n3 failed, 49 passed, 3 errors in 778.08s (0:12:58)\n", 1, (49, 6), "quiet summary"),
    ("pytest", "....\n52 passed in 250.14s (0:04:10)\n", 0, (52, 0), "quiet, all pass"),
    ("pytest", "== 1 failed, 2 passed, 1 skipped, 2 warnings in 3.21s ==\n", 1, (2, 1), "verbose summary"),
    ("pytest", "2 passed, 1 xfailed, 1 xpassed, 3 deselected in 1.00s\n", 0, (2, 0), "counted neither way"),
    ("pytest", "1 error in 0.52s\n", 2, (0, 1), "collection error"),
    ("pytest", "no tests ran in 0.01s\n", 5, (0, 1), "nothing collected"),
    ("pytest", "........F...\n", -9, (0, 1), "killed before its summary"),
    ("pytest", "FAILED test_a.py::test_b - AssertionError: 3 passed in 1.0s\n1 failed in 2.00s\n", 1, (0, 1),
     "a failure message that looks like a summary"),
    ("pytest", "captured: 5 passed in 0.10s\n7 passed in 9.00s\n", 0, (7, 0), "the last summary counts"),
    ("pytest", "3 passed in 1.00s\nINTERNALERROR> boom\n", 3, (3, 1), "exit code without failures"),
    ("pytest", "", 0, (0, 1), "empty log"),
]


def main() -> int:
    wrong = 0
    for kind, log, exit_code, expected, name in CASES:
        got = suite_counts(kind, log, exit_code)
        if got != expected:
            wrong += 1
            print(f"FAIL {kind}: {name}: expected {expected}, got {got}")
    print(f"{len(CASES) - wrong} of {len(CASES)} cases counted right")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
