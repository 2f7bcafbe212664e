"""End-to-end fixtures: the real Vexmar program under Xvfb, driven through WebKitWebDriver.

Run with `/usr/bin/python3 -m pytest tests/e2e` after building the page and the program
(tools/build.sh, or `npm run build` in ui/ and a cmake build into build/). The program is
build/vexmar; set VEXMAR_E2E_BINARY to test another build.

Fixtures
  x_display  (session) one Xvfb (-screen 0 1280x800x24 -nolisten tcp, no key autorepeat, no
             reset when its last client leaves) for the whole run; its display is exported as
             DISPLAY, with NO_AT_BRIDGE=1 and GSETTINGS_BACKEND=memory.
  app_home   a fresh folder per test (under harness.TEMP_ROOT, build/e2e-tmp, like every
             tmp_path here) for XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME;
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
seconds (default 180); it first saves a screenshot and the processes it is about to end.

The driver's and the program's standard error go to app_home.root / "driver.err". For every
failed test (or failed set-up or tear-down) a hook copies a screenshot of the X screen and
every output file of its home into harness.FAILURE_DIR / <test>, and appends the folder's path
and the tail of the program's standard error to the failure report.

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
import re
import shutil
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

# Every test's files live under harness.TEMP_ROOT, not /tmp. The tests type those paths into the
# native file dialogs, whose completion then watches each folder on the way; on a busy machine
# compilers create and delete files in /tmp many times a second, and GTK re-sorts the watched
# folder on every change: the program's main thread was busy for minutes and the test stopped
# by its watchdog, or the program crashed.
harness.TEMP_ROOT.mkdir(parents=True, exist_ok=True)
os.environ.setdefault("PYTEST_DEBUG_TEMPROOT", str(harness.TEMP_ROOT))


def pytest_configure(config):
    # selenium 4.8 still converts a capability it calls deprecated; nothing to act on.
    config.addinivalue_line("filterwarnings", "ignore:platform is not a w3c capability")


def _evidence_folder(item, when: str) -> Path:
    name = re.sub(r"[^A-Za-z0-9_.-]+", "_", item.nodeid.split("::", 1)[-1]).strip("_")
    module = Path(item.nodeid.split("::", 1)[0]).stem
    return harness.FAILURE_DIR / f"{module}.{name}{'' if when == 'call' else '.' + when}"


def _tail(path: Path, lines: int = 40) -> str:
    text = path.read_text(errors="replace").rstrip("\n")
    return "\n".join(text.splitlines()[-lines:])


def _keep_failure_evidence(item, report) -> str:
    """Copies a screenshot and the program's output of a failed test into its folder and
    answers what the report should say about them."""
    folder = _evidence_folder(item, report.when)
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True, exist_ok=True)
    notes = [f"evidence: {folder}"]
    if os.environ.get("DISPLAY"):
        shot = subprocess.run(["import", "-window", "root", str(folder / "screen.png")], capture_output=True,
                              text=True, timeout=30)
        notes.append(f"screenshot: {folder / 'screen.png'}" if shot.returncode == 0 else
                     f"no screenshot: {shot.stderr.strip()}")
    notes.append(XServer.state())
    home = item.stash.get(HOME_KEY, None)
    if home is not None:
        for path in sorted(home.root.iterdir()):
            if path.is_file() and path.suffix in (".err", ".out", ".png", ".txt"):
                shutil.copy2(path, folder / path.name)
        watchdog = home.root / "watchdog.txt"
        if watchdog.exists():
            notes.append(watchdog.read_text().rstrip("\n"))
            notes.append(f"the screen when it fired: {folder / 'watchdog.png'}")
        for name in ("driver.err", "program.err"):
            output = home.root / name
            if output.exists() and output.stat().st_size:
                notes.append(f"--- last lines of {name} (the program's standard error) ---\n{_tail(output)}")
    return "\n".join(notes)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.failed and "x_display" in item.fixturenames:
        try:
            report.sections.append(("vexmar: screenshot and standard error", _keep_failure_evidence(item, report)))
        except Exception as error:  # never hide the failure itself
            report.sections.append(("vexmar: screenshot and standard error", f"no evidence kept: {error!r}"))


class XServer:
    """The session's Xvfb, for the failure evidence: is it still running, what did it say."""

    process: subprocess.Popen | None = None
    display = ""
    log: Path | None = None

    @classmethod
    def state(cls) -> str:
        if cls.process is None:
            return "no X server started"
        code = cls.process.poll()
        text = f"X server {cls.display} (pid {cls.process.pid}): " + \
            ("running" if code is None else f"ended with exit code {code}")
        # While it runs its output only lists the displays it found taken at its start.
        if code is not None and cls.log and cls.log.exists() and cls.log.stat().st_size:
            text += f"\n--- last lines of its output ({cls.log}) ---\n{_tail(cls.log, 15)}"
        return text


@pytest.fixture(scope="session")
def x_display(tmp_path_factory):
    if not harness.BINARY.exists():
        pytest.fail(f"{harness.BINARY} is missing: build the program first (tools/build.sh)")
    XServer.log = tmp_path_factory.mktemp("xvfb") / "xvfb.err"
    read_fd, write_fd = os.pipe()
    with open(XServer.log, "w") as xvfb_output:
        xvfb = subprocess.Popen(
            # -r: no key autorepeat. On a loaded machine xdotool can be descheduled between a
            # key's press and its release for longer than the repeat delay, and the server would
            # then type the key twice ("saave" in a typed path).
            # -noreset: by default the server resets when its last running client leaves, and a
            # reset closes every connection, also one still in its set-up. A program whose
            # connection was accepted just before the server read the end of the previous
            # client (the last test's program, an xdotool call) then ended with "cannot open
            # display"; under load about one start in 150 did.
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-r",
             "-noreset"],
            pass_fds=(write_fd,), stdout=xvfb_output, stderr=xvfb_output)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        pytest.fail("Xvfb did not start")
    display = f":{number}"
    XServer.process, XServer.display = xvfb, display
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


HOME_KEY = pytest.StashKey[AppHome]()


@pytest.fixture
def app_home(request, x_display, tmp_path):
    home = AppHome(tmp_path / "home")
    # Kept on the test item so a failure's evidence can be found even when set-up failed.
    request.node.stash[HOME_KEY] = home
    return home


def _kill_group(process: subprocess.Popen) -> None:
    """Kills the whole process group that `process` leads (it was started in a session of its
    own). Only while the leader is not yet reaped: on a busy machine a reaped leader's number
    soon belongs to a new process, and a kill by that number would hit someone else's group."""
    if process.returncode is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def _group_alive(group: int) -> bool:
    """Whether a live (not zombie) process belongs to the group."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat_file:
                fields = stat_file.read().rsplit(")", 1)[1].split()
            if int(fields[2]) == group and fields[0] != "Z":
                return True
        except (OSError, IndexError, ValueError):
            continue
    return False


def _end_group(process: subprocess.Popen) -> None:
    """Kills the group and waits until its processes are gone."""
    group = process.pid
    unreaped = process.returncode is None  # its zombie keeps the group's number from reuse
    _kill_group(process)
    if unreaped:
        harness.wait_for(lambda: not _group_alive(group), 20, interval=0.05, message="the ended processes to go")
    process.wait()


def _group_runs(group: int, program: Path) -> bool:
    """Whether a live (not zombie) process of the group runs `program`."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat_file:
                fields = stat_file.read().rsplit(")", 1)[1].split()
            if int(fields[2]) != group or fields[0] == "Z":
                continue
            if os.readlink(f"/proc/{entry}/exe") == str(program.resolve()):
                return True
        except (OSError, IndexError, ValueError):
            continue
    return False


def _wait_unreaped(process: subprocess.Popen, seconds: float) -> None:
    """Waits up to `seconds` for the process to end, leaving it unreaped (see _kill_group)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None:
                return
        except ChildProcessError:
            return
        time.sleep(0.05)


def _free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Watchdog:
    """Kills the given processes if the test outlives its time; before that it saves a
    screenshot and the state of those processes into `evidence` (a folder), when given."""

    def __init__(self, seconds: float, evidence: Path | None = None):
        self.seconds = seconds
        self.evidence = evidence
        self.processes: list[subprocess.Popen] = []
        self.fired = False
        self.timer = threading.Timer(seconds, self._fire)
        self.timer.daemon = True
        self.timer.start()

    def _save_evidence(self):
        if self.evidence is None:
            return
        try:
            self.evidence.mkdir(parents=True, exist_ok=True)
            subprocess.run(["import", "-window", "root", str(self.evidence / "watchdog.png")], timeout=20,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            groups = ",".join(str(p.pid) for p in self.processes if p.returncode is None)
            listing = subprocess.run(["ps", "-o", "pid,pgid,stat,etime,time,args", "-g", groups] if groups else
                                     ["true"], capture_output=True, text=True, timeout=20).stdout
            (self.evidence / "watchdog.txt").write_text(
                f"the watchdog stopped the test after {self.seconds:g}s; it ended these processes:\n{listing}"
                f"{XServer.state()}\n")
        except Exception as error:  # evidence is a courtesy; the kill must happen
            (self.evidence / "watchdog.txt").write_text(f"the watchdog fired; no evidence: {error!r}\n")

    def _fire(self):
        self.fired = True
        self._save_evidence()
        for process in self.processes:
            _kill_group(process)

    def cancel(self):
        self.timer.cancel()


@pytest.fixture
def watchdog(app_home):
    dog = Watchdog(WATCHDOG_SECONDS, app_home.root)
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
        # The program inherits the driver's output: both go to driver.err, kept for failures.
        self.output = home.root / "driver.err"
        with open(self.output, "a") as output:
            output.write(f"--- WebKitWebDriver on port {self.port}, display {os.environ.get('DISPLAY')}, "
                         f"{time.strftime('%H:%M:%S')}\n")
            output.flush()
            self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=home.env,
                                            stdout=output, stderr=output, start_new_session=True)
        dog.processes.append(self.process)
        harness.wait_for(self._driver_ready, 20, message="WebKitWebDriver")
        options = Options()
        options.binary_location = str(harness.BINARY)
        options.set_capability("browserName", "Vexmar")
        # WebKitWebDriver waits for ever for a program that ended at its start (no display, a
        # crash): that ends the session at once, with the program's report, not after the
        # watchdog's time.
        self._start_failure: str | None = None
        session_started = threading.Event()
        threading.Thread(target=self._watch_program_start, args=(session_started,), daemon=True).start()
        try:
            self.driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{self.port}", options=options)
        except Exception:
            if self._start_failure:
                self.process.wait()
                raise AssertionError(self._start_failure) from None
            raise
        finally:
            session_started.set()
        self.driver.set_script_timeout(60)
        harness.wait_for(lambda: self.driver.execute_script(
            "return document.readyState === 'complete' && typeof window.__VEXMAR__ === 'object'"),
            30, message="the page and its bridge")

    def _watch_program_start(self, session_started: threading.Event):
        program_seen = False
        while not session_started.wait(0.05):
            running = _group_runs(self.process.pid, harness.BINARY)
            program_seen = program_seen or running
            # The program's report of an unrecoverable error at start ends it with code 101.
            reported = "panicked at " in self.output.read_text(errors="replace")
            if reported or (program_seen and not running):
                self._start_failure = ("the program ended before its WebDriver session started; "
                                       "its standard error is in driver.err")
                _kill_group(self.process)
                return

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
        if self.process.returncode is None:
            try:
                self.process.send_signal(signal.SIGTERM)
            except ProcessLookupError:
                pass
            _wait_unreaped(self.process, 10)
        # Whatever the driver left behind in its group (the program, WebKit's helpers).
        _end_group(self.process)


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
        _end_group(process)
