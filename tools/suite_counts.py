#!/usr/bin/env python3
"""Counts one test suite's passes and failures from its log, for test.sh's summary line.

    suite_counts.py KIND LOG EXIT_CODE   ->   prints "PASSED FAILED"

KIND is the runner that wrote LOG: ctest, vitest or pytest. Failed tests, errors (pytest's
errors in set-up and tear-down, vitest's unhandled errors, test files that did not load) all
count as failures. A suite that did not report, because it crashed, was killed or its summary
is missing, counts as one failure; so does a suite that exited non-zero while reporting no
failure. Skipped, expected-to-fail and deselected tests count neither way.
"""
from __future__ import annotations

import re
import sys

ANSI = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")


def _lines(text: str) -> list[str]:
    return ANSI.sub("", text).splitlines()


def _number(pattern: str, text: str) -> int:
    match = re.search(pattern, text)
    return int(match.group(1)) if match else 0


def ctest_counts(text: str) -> tuple[int, int] | None:
    summary = None
    for line in _lines(text):
        match = re.search(r"\d+% tests passed, (\d+) tests? failed out of (\d+)", line)
        if match:
            summary = match
    if not summary:
        return None
    failed, total = int(summary.group(1)), int(summary.group(2))
    return total - failed, failed


def vitest_counts(text: str) -> tuple[int, int] | None:
    tests = files = errors = None
    failed_suites = 0
    for line in _lines(text):
        stripped = line.strip()
        if re.match(r"Tests\s", stripped):
            tests = stripped
        elif re.match(r"Test Files\s", stripped):
            files = stripped
        elif re.match(r"Errors\s", stripped):
            errors = stripped
        elif "Failed Suites" in stripped:
            failed_suites = _number(r"Failed Suites (\d+)", stripped)
    if tests is None and files is None:
        return None
    passed = _number(r"(\d+) passed", tests or "")
    # A test file that fails to load has no tests to fail; the file itself is the failure.
    failed = _number(r"(\d+) failed", tests or "") + failed_suites
    failed += _number(r"(\d+) errors?", errors or "")
    if tests is None:
        failed = max(failed, _number(r"(\d+) failed", files or ""))
    return passed, failed


PYTEST_SUMMARY = re.compile(
    r"^(?:=+ )?((?:\d+ [a-z]+(?:, )?)+|no tests ran) in [0-9.]+s(?: \([0-9:]+\))?(?: =+)?$")


def pytest_counts(text: str) -> tuple[int, int] | None:
    summary = None
    for line in _lines(text):
        match = PYTEST_SUMMARY.match(line.strip())
        if match:
            summary = match.group(1)
    if summary is None:
        return None
    figures = {word: int(count) for count, word in re.findall(r"(\d+) ([a-z]+)", summary)}
    passed = figures.get("passed", 0)
    failed = figures.get("failed", 0) + figures.get("error", 0) + figures.get("errors", 0)
    return passed, failed


COUNTERS = {"ctest": ctest_counts, "vitest": vitest_counts, "pytest": pytest_counts}


def suite_counts(kind: str, text: str, exit_code: int) -> tuple[int, int]:
    """(passed, failed) of one suite run."""
    counts = COUNTERS[kind](text)
    if counts is None:
        return 0, 1
    passed, failed = counts
    if exit_code != 0 and failed == 0:
        failed = 1
    return passed, failed


def main(argv: list[str]) -> int:
    if len(argv) != 4 or argv[1] not in COUNTERS:
        print(f"usage: {argv[0]} {{{','.join(COUNTERS)}}} LOG EXIT_CODE", file=sys.stderr)
        return 2
    try:
        with open(argv[2], encoding="utf-8", errors="replace") as log:
            text = log.read()
    except OSError:
        text = ""
    passed, failed = suite_counts(argv[1], text, int(argv[3]))
    print(passed, failed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
