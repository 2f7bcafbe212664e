"""Starts the real program many times in a row the way the end-to-end fixtures do, and counts
the starts that failed to reach the X server ("cannot open display").

Run it through pytest, ideally beside a load such as `stress-ng --cpu 8`:

    VEXMAR_STRESS_STARTS=400 /usr/bin/python3 -m pytest -q -p no:cacheprovider bench/e2e_start_stress.py

Each case is one start: most through `launch` (the program alone, ended once its window is
up), every tenth through `app` (WebKitWebDriver starting the program, as the page tests do).
A start fails when the program ends before its window appears; its standard error is then
part of the failure. The summary line gives the count of failed starts.
"""

from __future__ import annotations

import os
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402
# The end-to-end fixtures, used here as the tests use them.
from conftest import app, app_home, launch, watchdog, x_display  # noqa: E402,F401

STARTS = int(os.environ.get("VEXMAR_STRESS_STARTS", "300"))


def _window_or_exit(process) -> str:
    def settled():
        if process.poll() is not None:
            return "ended"
        return "window" if harness.find_windows(f"^{harness.APP_WINDOW_TITLE}$") else None

    return harness.wait_for(settled, 60, interval=0.05, message="the window or the program's end")


@pytest.mark.parametrize("start", range(STARTS))
def test_program_start(start, request):
    if start % 10 == 9:
        app = request.getfixturevalue("app")
        assert app.window()
        return
    launch = request.getfixturevalue("launch")
    home = request.getfixturevalue("app_home")
    process = launch()
    outcome = _window_or_exit(process)
    assert outcome == "window", (home.root / "program.err").read_text(errors="replace")[-2000:]
