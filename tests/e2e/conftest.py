"""End-to-end fixtures: the real Vexmar program under Xvfb, driven through WebKitWebDriver.

Run with `/usr/bin/python3 -m pytest tests/e2e` after building the page and the program
(tools/build.sh, or `npm run build` in ui/ and a cmake build into build/). The program is
build/vexmar; set VEXMAR_E2E_BINARY to test another build.

Fixtures
  x_display  (session) one Xvfb (-screen 0 1280x800x24 -nolisten tcp) for the whole run; its
             display is exported as DISPLAY, with NO_AT_BRIDGE=1 and GSETTINGS_BACKEND=memory.
  app_home   a fresh folder per test for XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME;
             `.settings_file` is where the settings store writes vexmar-settings.json,
             `.env` the environment the program runs with, `.files` a scratch folder.
  driver     a selenium session on the program (started by WebKitWebDriver on a free port,
             capability browserName "Vexmar"), its page loaded and the bridge ready. Use it like
             any WebDriver: find_element, execute_script, execute_async_script.
  app        the same session wrapped: app.driver, app.home, app.invoke(cmd, args) -> {"ok", "value"}
             through the page's bridge, app.restart() (ends the program and starts it again with
             the same home, for persistence checks), app.window() (X id of the main window).
  launch     starts the program without WebDriver: launch(extra_env=None, binary=None, args=None)
             -> subprocess.Popen (for start and exit checks); its output goes to
             app_home.root / "program.out" and "program.err"; killed at the end of the test if
             still running.

A watchdog ends the driver and the program if a test runs longer than VEXMAR_E2E_TIMEOUT
seconds (default 180).

Helpers (harness.py)
  answer_file_dialog(path, title=None)  focus the native dialog, type the path, Return
  cancel_file_dialog(title=None)        Escape in the dialog
  confirm_replace()                     Replace, when the save dialog asks about an existing file
  OPEN_DIALOG_TITLE / SAVE_DIALOG_TITLE the dialogs' titles ("Open Files", "Save File")
  drop_files(paths, at=(x, y))          a real XDND drop from a helper program at page point (x, y)
  drag_files_over(paths, at=(x, y))     the same drag, taken back out and released outside
  wait_for(predicate, timeout)          poll until truthy; returns the value
  screenshot(name)                      X screenshot to build/e2e-screenshots/<name>.png
  image_spread(path, crop=None)         brightness spread of a picture (0 means blank)
  app_window(), close_window(id)        find the main window; close a window politely
  invoke(driver, cmd, args)             one bridge request from the page
"""

from __future__ import annotations

import os
import signal
import socket
import subprocess
import threading
import time
import urllib.request
from pathlib import Path

import pytest

import harness

WATCHDOG_SECONDS = float(os.environ.get("VEXMAR_E2E_TIMEOUT", "180"))


def pytest_configure(config):
    # selenium 4.8 still converts a capability it calls deprecated; nothing to act on.
    config.addinivalue_line("filterwarnings", "ignore:platform is not a w3c capability")


@pytest.fixture(scope="session")
def x_display():
    if not harness.BINARY.exists():
        pytest.fail(f"{harness.BINARY} is missing: build the program first (tools/build.sh)")
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        pytest.fail("Xvfb did not start")
    display = f":{number}"
    saved = {k: os.environ.get(k) for k in ("DISPLAY", "NO_AT_BRIDGE", "GSETTINGS_BACKEND")}
    os.environ.update(DISPLAY=display, NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
    yield display
    xvfb.terminate()
    try:
        xvfb.wait(timeout=10)
    except subprocess.TimeoutExpired:
        xvfb.kill()
    for key, value in saved.items():
        if value is None:
            os.environ.pop(key, None)
        else:
            os.environ[key] = value


class AppHome:
    def __init__(self, root: Path):
        self.root = root
        self.config = root / "config"
        self.data = root / "data"
        self.cache = root / "cache"
        self.files = root / "files"
        for folder in (self.config, self.data, self.cache, self.files):
            folder.mkdir(parents=True, exist_ok=True)
        self.settings_file = self.config / "com.vexmar.app" / "vexmar-settings.json"

    @property
    def env(self) -> dict[str, str]:
        env = dict(os.environ)
        env.update(XDG_CONFIG_HOME=str(self.config), XDG_DATA_HOME=str(self.data), XDG_CACHE_HOME=str(self.cache),
                   NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
        return env


@pytest.fixture
def app_home(x_display, tmp_path):
    return AppHome(tmp_path / "home")


def _free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Watchdog:
    """Kills the given processes if the test outlives its time."""

    def __init__(self, seconds: float):
        self.processes: list[subprocess.Popen] = []
        self.fired = False
        self.timer = threading.Timer(seconds, self._fire)
        self.timer.daemon = True
        self.timer.start()

    def _fire(self):
        self.fired = True
        for process in self.processes:
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

    def cancel(self):
        self.timer.cancel()


@pytest.fixture
def watchdog():
    dog = Watchdog(WATCHDOG_SECONDS)
    yield dog
    dog.cancel()
    if dog.fired:
        pytest.fail(f"the test ran longer than {WATCHDOG_SECONDS}s and was stopped")


class DriverSession:
    """One WebKitWebDriver process and one selenium session on the program."""

    def __init__(self, home: AppHome, dog: Watchdog):
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.options import Options

        self.port = _free_port()
        # Its own process group, so the watchdog can end the driver and the program together.
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=home.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        dog.processes.append(self.process)
        harness.wait_for(self._driver_ready, 20, message="WebKitWebDriver")
        options = Options()
        options.binary_location = str(harness.BINARY)
        options.set_capability("browserName", "Vexmar")
        self.driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{self.port}", options=options)
        self.driver.set_script_timeout(60)
        harness.wait_for(lambda: self.driver.execute_script(
            "return document.readyState === 'complete' && typeof window.__VEXMAR__ === 'object'"),
            30, message="the page and its bridge")

    def _driver_ready(self) -> bool:
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/status", timeout=1) as answer:
                return answer.status == 200
        except OSError:
            return False

    def close(self):
        try:
            self.driver.quit()
        except Exception:
            pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        # Whatever the driver left behind in its group (the program, WebKit's helpers).
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class App:
    def __init__(self, home: AppHome, dog: Watchdog):
        self.home = home
        self._dog = dog
        self._session = DriverSession(home, dog)

    @property
    def driver(self):
        return self._session.driver

    def invoke(self, command: str, args: dict | None = None) -> dict:
        return harness.invoke(self.driver, command, args)

    def window(self) -> int:
        return harness.app_window()

    def restart(self):
        """Ends the program and starts it again with the same home folders."""
        self._session.close()
        harness.wait_for(lambda: not harness.find_windows(f"^{harness.APP_WINDOW_TITLE}$"), 15,
                         message="the old window to go")
        self._session = DriverSession(self.home, self._dog)

    def close(self):
        self._session.close()


@pytest.fixture
def app(app_home, watchdog):
    application = App(app_home, watchdog)
    yield application
    application.close()


@pytest.fixture
def driver(app):
    return app.driver


@pytest.fixture
def launch(app_home, watchdog):
    started: list[subprocess.Popen] = []

    def start(extra_env: dict[str, str] | None = None, binary: Path | None = None,
              args: list[str] | None = None) -> subprocess.Popen:
        env = app_home.env
        env.update(extra_env or {})
        # Output goes to files: a full pipe would stall the program.
        with open(app_home.root / "program.out", "w") as out, open(app_home.root / "program.err", "w") as err:
            process = subprocess.Popen([str(binary or harness.BINARY), *(args or [])], env=env, stdout=out,
                                       stderr=err, start_new_session=True)
        started.append(process)
        watchdog.processes.append(process)
        return process

    yield start
    for process in started:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
