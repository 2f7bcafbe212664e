"""Helpers for driving the real Vexmar program under Xvfb; see conftest.py for the fixtures.

Everything here acts on the X display in os.environ["DISPLAY"], which the session's Xvfb
fixture exports.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Any, Callable, Iterable

REPO = Path(__file__).resolve().parents[2]
# The program under test; VEXMAR_E2E_BINARY points the harness at another build.
BINARY = Path(os.environ.get("VEXMAR_E2E_BINARY", REPO / "build" / "vexmar"))
SCREENSHOT_DIR = Path(os.environ.get("VEXMAR_E2E_SCREENSHOTS", REPO / "build" / "e2e-screenshots"))
# Where the tests' temporary folders go (pytest's tmp_path and each test's home): a folder
# nothing else on the machine writes to, unlike /tmp (see conftest.py).
def _temp_root() -> Path:
    if "VEXMAR_E2E_TEMP" in os.environ:
        return Path(os.environ["VEXMAR_E2E_TEMP"])
    beside_build = REPO / "build" / "e2e-tmp"
    # A checkout inside the system's temporary folder would put the typed paths back under the
    # folder that builds churn; /var/tmp is left alone by compilers.
    if str(beside_build).startswith(tempfile.gettempdir() + os.sep):
        return Path("/var/tmp") / f"vexmar-e2e-{os.getuid()}"
    return beside_build


TEMP_ROOT = _temp_root()
# Where each failed test's evidence goes: a screenshot and the program's output.
FAILURE_DIR = Path(os.environ.get("VEXMAR_E2E_FAILURES", REPO / "build" / "e2e-failures"))

# Titles of the native dialogs (the dialog plugin's), the names tests find them by.
OPEN_DIALOG_TITLE = "Open Files"
SAVE_DIALOG_TITLE = "Save File"
APP_WINDOW_TITLE = "Vexmar"

_HELPER_SOURCE = Path(__file__).with_name("x11_helper.c")
_helper_path: Path | None = None


def wait_for(predicate: Callable[[], Any], timeout: float = 10.0, interval: float = 0.1, message: str = "") -> Any:
    """Calls predicate until it returns something truthy and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    last_error: Exception | None = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # the page may be between states
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise AssertionError(f"timed out after {timeout}s waiting for {message or predicate}{detail}")
        time.sleep(interval)


def xdotool(*args: str, timeout: float = 15.0) -> str:
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def find_windows(title_regex: str, only_mapped: bool = False) -> list[int]:
    mapped = ["--onlyvisible"] if only_mapped else []
    result = subprocess.run(["xdotool", "search", *mapped, "--name", title_regex], capture_output=True, text=True,
                            timeout=10)
    return [int(line) for line in result.stdout.split()]


def window_geometry(window: int) -> tuple[int, int, int, int]:
    """x, y, width, height of a window on the screen."""
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", str(window)).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value)
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


def app_window(timeout: float = 20.0) -> int:
    """The program's main window (titled "Vexmar"), waiting for it to appear on the screen.

    Only a mapped window counts: GTK creates the window at a provisional 200 x 200 and gives it
    its size just before mapping it, so an unmapped one may still have the provisional size."""

    def biggest() -> int | None:
        windows = [(window_geometry(w), w) for w in find_windows(f"^{APP_WINDOW_TITLE}$", only_mapped=True)]
        windows = [(g[2] * g[3], w) for g, w in windows if g[2] > 50 and g[3] > 50]
        return max(windows)[1] if windows else None

    return wait_for(biggest, timeout, message="the Vexmar window")


def _find_dialog(title: str | None, timeout: float) -> tuple[str, int]:
    titles = [title] if title else [OPEN_DIALOG_TITLE, SAVE_DIALOG_TITLE]

    def found() -> tuple[str, int] | None:
        for candidate in titles:
            windows = find_windows(f"^{candidate}$")
            if windows:
                return candidate, windows[-1]
        return None

    return wait_for(found, timeout, message=f"a dialog titled {' or '.join(titles)}")


def answer_file_dialog(path: str | os.PathLike, title: str | None = None, timeout: float = 15.0) -> None:
    """Waits for a native file dialog (by title; either dialog when None), focuses it, types
    the path and presses Return, as a person would. The save dialog confirms before it
    replaces an existing file: answer that with confirm_replace()."""
    found_title, dialog = _find_dialog(title, timeout)
    time.sleep(0.3)  # the dialog maps before it takes keys
    xdotool("windowfocus", "--sync", str(dialog))
    # ctrl+L shows and focuses the location field (the open dialog) or focuses the name
    # field (the save dialog); ctrl+A then selects whatever it holds, so the typed path
    # replaces it.
    xdotool("key", "ctrl+l")
    time.sleep(0.3)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "30", str(path))
    time.sleep(0.5)
    xdotool("key", "Return")


def confirm_replace(timeout: float = 15.0) -> None:
    """Answers the save dialog's question whether to replace an existing file with Replace."""

    def question() -> int | None:
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "vexmar"], capture_output=True,
                                 text=True, timeout=10).stdout.split()
        for window in windows:
            name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True,
                                  timeout=10).stdout.strip()
            if not name and window_geometry(int(window))[2] > 50:
                return int(window)
        return None

    dialog = wait_for(question, timeout, message="the replace question")
    time.sleep(0.3)
    xdotool("windowfocus", "--sync", str(dialog))
    xdotool("key", "Return")


def cancel_file_dialog(title: str | None = None, timeout: float = 15.0) -> None:
    """Closes a native file dialog with Escape."""
    found_title, dialog = _find_dialog(title, timeout)
    time.sleep(0.3)
    xdotool("windowfocus", "--sync", str(dialog))
    xdotool("key", "Escape")
    wait_for(lambda: not find_windows(f"^{found_title}$"), timeout, message="the dialog to close")


def x11_helper() -> Path:
    """The compiled test helper (drag source and polite window close), built once per run."""
    global _helper_path
    if _helper_path is None:
        out_dir = Path(tempfile.mkdtemp(prefix="vexmar-e2e-helper-"))
        target = out_dir / "x11_helper"
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0", "x11"], capture_output=True,
                               text=True, check=True).stdout.split()
        subprocess.run([shutil.which("cc") or "gcc", "-O1", "-o", str(target), str(_HELPER_SOURCE), *flags],
                       check=True, timeout=120)
        _helper_path = target
    return _helper_path


def _drag_from_helper(paths: Iterable[str | os.PathLike], at: tuple[int, int], release_over_app: bool,
                      timeout: float) -> None:
    uris = [Path(p).resolve().as_uri() for p in paths]
    window_x, window_y, _, _ = window_geometry(app_window())
    screen_w, screen_h = (int(v) for v in xdotool("getdisplaygeometry").split())
    source_x, source_y = screen_w - 110, screen_h - 90
    helper = subprocess.Popen([str(x11_helper()), "drag", str(source_x), str(source_y), *uris],
                              stdout=subprocess.PIPE, text=True)
    try:
        assert helper.stdout is not None
        assert helper.stdout.readline().strip() == "ready", "the drag source did not start"
        start = (source_x + 50, source_y + 40)
        end = (window_x + at[0], window_y + at[1])

        def glide(frm: tuple[int, int], to: tuple[int, int]) -> None:
            for step in range(1, 21):
                xdotool("mousemove", str(frm[0] + (to[0] - frm[0]) * step // 20),
                        str(frm[1] + (to[1] - frm[1]) * step // 20))
                time.sleep(0.05)

        xdotool("mousemove", "--sync", str(start[0]), str(start[1]))
        time.sleep(0.2)
        xdotool("mousedown", "1")
        glide(start, end)
        time.sleep(0.3)
        xdotool("mousemove", str(end[0] + 2), str(end[1] + 2))
        time.sleep(0.3)
        if not release_over_app:
            glide((end[0] + 2, end[1] + 2), start)
            time.sleep(0.3)
        xdotool("mouseup", "1")
        helper.wait(timeout=timeout)
    finally:
        if helper.poll() is None:
            helper.kill()
            helper.wait()


def drop_files(paths: Iterable[str | os.PathLike], at: tuple[int, int] = (380, 170), timeout: float = 20.0) -> None:
    """Drags the files from a separate program onto the app window and releases them at `at`
    (window coordinates of the page): a genuine XDND drop, as from a file manager. The pointer
    ends 2 px right of and below `at`."""
    _drag_from_helper(paths, at, True, timeout)


def drag_files_over(paths: Iterable[str | os.PathLike], at: tuple[int, int] = (380, 170),
                    timeout: float = 20.0) -> None:
    """Drags the files over the app window to `at` and back out, releasing them outside: the
    page sees the drag enter and leave, and no drop."""
    _drag_from_helper(paths, at, False, timeout)


def close_window(window: int) -> None:
    """Asks a window to close as the window manager's close button would."""
    subprocess.run([str(x11_helper()), "close", str(window)], check=True, timeout=10)


def screenshot(name: str) -> Path:
    """Saves the whole X screen as SCREENSHOT_DIR/<name>.png and returns the path."""
    SCREENSHOT_DIR.mkdir(parents=True, exist_ok=True)
    target = SCREENSHOT_DIR / f"{name}.png"
    subprocess.run(["import", "-window", "root", str(target)], check=True, timeout=30)
    return target


def image_spread(path: Path, crop: tuple[int, int, int, int] | None = None) -> float:
    """Standard deviation of the image's brightness (0 for a blank picture)."""
    args = ["convert", str(path)]
    if crop:
        x, y, w, h = crop
        args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
    args += ["-colorspace", "Gray", "-format", "%[fx:standard_deviation]", "info:"]
    return float(subprocess.run(args, capture_output=True, text=True, check=True, timeout=30).stdout)


INVOKE_SCRIPT = """
const [command, args, done] = arguments;
window.__VEXMAR__.invoke(command, args).then(
  (value) => done({ ok: true, value: value === undefined ? null : value }),
  (error) => done({ ok: false, value: typeof error === "string" ? error : String(error) }));
"""


def invoke(driver, command: str, args: dict | None = None) -> dict:
    """Sends one request through the page's bridge: {"ok": True, "value": answer} or
    {"ok": False, "value": error text}."""
    return driver.execute_async_script(INVOKE_SCRIPT, command, args or {})
