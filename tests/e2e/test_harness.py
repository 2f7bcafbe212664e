"""What the end-to-end tests rely on from their own display, checked on the real program."""

import os
import subprocess
import tempfile
import threading
import time

import pytest

from conftest import App
from harness import APP_WINDOW_TITLE, SAVE_DIALOG_TITLE, answer_file_dialog, app_window, find_windows, wait_for, \
    xdotool
from test_shell_plugins import SAVE_DIALOG, start_dialog


def test_a_key_held_long_types_once(app):
    # On a loaded machine xdotool can be held up between a key's press and its release; with
    # the server's autorepeat the key was then typed many times ("saave" in a typed path).
    answer = start_dialog(app, SAVE_DIALOG, {"defaultPath": str(app.home.files / "a")})
    dialog = wait_for(lambda: find_windows(f"^{SAVE_DIALOG_TITLE}$"), 15, message="the save dialog")[-1]
    time.sleep(0.3)
    xdotool("windowfocus", "--sync", str(dialog))
    xdotool("key", "ctrl+a")
    xdotool("keydown", "x")
    time.sleep(1.5)
    xdotool("keyup", "x")
    xdotool("key", "Return")
    assert answer() == {"ok": True, "value": str(app.home.files / "x")}


def test_a_path_typed_into_a_dialog_is_answered_while_the_machine_churns_its_temp_folder(app):
    # Compilers and tools create and delete files in /tmp many times a second on a busy
    # machine. GTK's dialog watches every folder of a typed path and re-sorts it on each
    # change, so a path through /tmp kept the program busy for minutes. The tests' files
    # live elsewhere, and the dialog answers as usual.
    target = app.home.files / "out.csv"
    assert not str(target).startswith(tempfile.gettempdir() + os.sep)
    stop = threading.Event()

    def churn():
        while not stop.is_set():
            handle, name = tempfile.mkstemp(prefix="vexmar-churn-")
            os.close(handle)
            os.unlink(name)
            time.sleep(0.005)

    churner = threading.Thread(target=churn, daemon=True)
    churner.start()
    try:
        answer = start_dialog(app, SAVE_DIALOG, {})
        answer_file_dialog(target, SAVE_DIALOG_TITLE)
        assert answer() == {"ok": True, "value": str(target)}
    finally:
        stop.set()
        churner.join()


def test_a_program_that_cannot_start_ends_its_session_at_once(app_home, watchdog, monkeypatch):
    # WebKitWebDriver waits for ever for a program that ended at its start; the session then
    # ended only when the watchdog killed the driver ("Remote end closed connection").
    monkeypatch.setenv("DISPLAY", ":65000")
    started = time.monotonic()
    with pytest.raises(AssertionError, match="the program ended before its WebDriver session started"):
        App(app_home, watchdog)
    assert time.monotonic() - started < 60
    assert "cannot open display: :65000" in (app_home.root / "driver.err").read_text()


def test_the_x_server_does_not_reset_when_its_last_client_leaves(x_display):
    # A reset closes every connection, also one still being set up: a program that connected
    # as the previous client (the last test's program, an xdotool call) left ended at its
    # start with "cannot open display". A reset also clears the root window's properties,
    # which shows whether one happened.
    def xprop(*args: str) -> str:
        return subprocess.run(["xprop", "-root", *args], capture_output=True, text=True, check=True,
                              timeout=15).stdout

    xprop("-f", "VEXMAR_E2E_MARK", "8s", "-set", "VEXMAR_E2E_MARK", "kept")
    try:
        assert xprop("VEXMAR_E2E_MARK").strip() == 'VEXMAR_E2E_MARK(STRING) = "kept"'
    finally:
        xprop("-remove", "VEXMAR_E2E_MARK")


def test_the_main_window_counts_only_once_it_is_on_the_screen(x_display):
    # GTK creates the window at a provisional 200 x 200 and sizes it just before mapping it: a
    # loaded machine showed the program's window at that size when an unmapped one counted.
    window = subprocess.Popen(["xmessage", "-title", APP_WINDOW_TITLE, "-geometry", "300x200", "not yet shown"])
    try:
        shown = wait_for(lambda: find_windows(f"^{APP_WINDOW_TITLE}$", only_mapped=True), 15,
                         message="the stand-in window")[-1]
        assert app_window(timeout=5) == shown
        xdotool("windowunmap", "--sync", str(shown))
        assert shown in find_windows(f"^{APP_WINDOW_TITLE}$")
        with pytest.raises(AssertionError, match="the Vexmar window"):
            app_window(timeout=2)
    finally:
        window.kill()
        window.wait()
