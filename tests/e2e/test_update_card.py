"""The update card, end to end, on a test build of the program.

The test build (build-e2e-update/) is configured with update endpoints on a loopback HTTPS
server, that server's certificate authority and a signing key made for these tests; the session
fixture keeps the authority, the key and the port between runs, so a rebuild only relinks. Each
test runs a copy of that program from a temporary folder, which is what an install replaces.
Runs that overlap (two pytest sessions) take turns through a lock file: the build folder and
the port are shared.
"""

from __future__ import annotations

import base64
import contextlib
import fcntl
import importlib.util
import json
import os
import shutil
import socket
import stat
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

import pytest
from selenium.webdriver.common.by import By

import harness

REPO = harness.REPO
BUILD_DIR = REPO / "build-e2e-update"
STATE_DIR = BUILD_DIR / "update-fixture"
SERVER_SCRIPT = REPO / "tests" / "shell" / "updater" / "https_server.py"
SIGN_RELEASE = REPO / "tools" / "sign_release.sh"
PLATFORM = "linux-x86_64"
# The first endpoint answers 404 in every test, so each check also exercises the fallback.
FIRST_ENDPOINT_PATH = "/cdn/vexmar/latest.json"
MANIFEST_PATH = "/vexmar/latest.json"
ARTIFACT_SIZE = 256 * 1024


@dataclass
class UpdateBuild:
    program: Path
    port: int
    certs: Path
    secret_key: Path
    version: str  # the version the build gives the program: its project version


@contextlib.contextmanager
def _exclusive():
    """Holds the update fixture's lock: one build, and one server on the port, at a time."""
    STATE_DIR.mkdir(parents=True, exist_ok=True)
    with open(STATE_DIR / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def _port_is_free(port: int) -> bool:
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def _free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _make_certificates(folder: Path) -> None:
    spec = importlib.util.spec_from_file_location("updater_test_server", SERVER_SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    module.make_certificates(str(folder))


def _stable_port() -> int:
    """The port baked into the test build, kept while it stays free."""
    saved = STATE_DIR / "port"
    if saved.exists():
        port = int(saved.read_text())
        if _port_is_free(port):
            return port
    port = _free_port()
    saved.write_text(str(port))
    return port


def _project_version(build_dir: Path) -> str:
    """The project version CMake configured the build with."""
    for line in (build_dir / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("CMAKE_PROJECT_VERSION:"):
            return line.split("=", 1)[1]
    pytest.fail(f"{build_dir} has no project version")


def _build_for_tests() -> UpdateBuild:
    STATE_DIR.mkdir(parents=True, exist_ok=True)
    certs = STATE_DIR / "certs"
    if (certs / "ca.pem").exists() and time.time() - (certs / "ca.pem").stat().st_mtime > 20 * 86400:
        shutil.rmtree(certs)  # the certificates live 30 days
    _make_certificates(certs)
    keys = STATE_DIR / "keys"
    if not (keys / "key.sec").exists():
        keys.mkdir(exist_ok=True)
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", str(keys / "key.pub"), "-s", str(keys / "key.sec")],
                       check=True, capture_output=True)
    pubkey = base64.b64encode((keys / "key.pub").read_bytes()).decode()
    port = _stable_port()
    endpoints = f"https://127.0.0.1:{port}{FIRST_ENDPOINT_PATH};https://127.0.0.1:{port}{MANIFEST_PATH}"

    log = STATE_DIR / "build.log"
    with open(log, "w") as out:
        configure = subprocess.run(
            ["cmake", "-S", str(REPO), "-B", str(BUILD_DIR), "-G", "Ninja", "-DVEXMAR_BENCH=OFF",
             f"-DVEXMAR_UPDATE_ENDPOINTS={endpoints}", f"-DVEXMAR_UPDATE_PUBKEY={pubkey}",
             f"-DVEXMAR_UPDATE_TEST_CA={certs / 'ca.pem'}"],
            stdout=out, stderr=subprocess.STDOUT, timeout=300)
        built = configure.returncode == 0 and subprocess.run(
            ["cmake", "--build", str(BUILD_DIR), "--target", "vexmar", f"-j{os.cpu_count() or 4}"],
            stdout=out, stderr=subprocess.STDOUT, timeout=1800).returncode == 0
    if not built:
        pytest.fail(f"the update test build failed; see {log}")
    return UpdateBuild(BUILD_DIR / "vexmar", port, certs, keys / "key.sec", _project_version(BUILD_DIR))


@pytest.fixture(scope="session")
def update_build() -> UpdateBuild:
    with _exclusive():
        return _build_for_tests()


@pytest.fixture
def update_lock(update_build):
    with _exclusive():
        yield


class UpdateServer:
    """The loopback HTTPS server the test build trusts, serving a folder the test fills."""

    def __init__(self, build: UpdateBuild, root: Path):
        self.build = build
        self.root = root
        root.mkdir(parents=True, exist_ok=True)
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(SERVER_SCRIPT), "--root", str(root), "--certs", str(build.certs),
             "--port", str(build.port)],
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        assert line == f"PORT {build.port}", f"the update server did not start: {line!r}"

    def url(self, path: str) -> str:
        return f"https://127.0.0.1:{self.build.port}{path}"

    def sign(self, artifact: Path, secret_key: Path, version: str) -> str:
        """The manifest's signature text, made as the release owner makes it."""
        signed = subprocess.run([str(SIGN_RELEASE), version, PLATFORM, str(artifact), str(secret_key)],
                                check=True, capture_output=True, text=True)
        return signed.stdout.strip()

    def publish(self, version: str, artifact: bytes, *, url_prefix: str = "/slow", signer: Path | None = None,
                signed_as: str | None = None):
        """Serves a manifest offering `version`, whose artifact is signed by `signer` (the
        build's trusted key when None) as the release `signed_as` (`version` when None)."""
        name = f"vexmar-{version}"
        path = self.root / name
        path.write_bytes(artifact)
        signature = self.sign(path, signer or self.build.secret_key, signed_as or version)
        manifest = {
            "version": version,
            "notes": "Faster merges",
            "pub_date": "2026-12-01T10:00:00Z",
            "platforms": {
                "windows-x86_64": {"url": self.url(f"/{name}.msi"), "signature": "unused"},
                PLATFORM: {"url": self.url(f"{url_prefix}/{name}"), "signature": signature},
            },
        }
        (self.root / MANIFEST_PATH.lstrip("/")).parent.mkdir(parents=True, exist_ok=True)
        (self.root / MANIFEST_PATH.lstrip("/")).write_text(json.dumps(manifest))

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


@pytest.fixture
def update_server(update_build, update_lock, tmp_path):
    server = UpdateServer(update_build, tmp_path / "served")
    yield server
    server.close()


@pytest.fixture
def installed_program(update_build, update_lock, tmp_path, monkeypatch) -> Path:
    """A copy of the test build in a folder of its own: the program an install replaces."""
    folder = tmp_path / "installed"
    folder.mkdir()
    program = folder / "vexmar"
    shutil.copy2(update_build.program, program)
    program.chmod(0o750)
    monkeypatch.setattr(harness, "BINARY", program)
    return program


@pytest.fixture
def card_app(installed_program, update_server, request):
    """The installed copy running under WebDriver, its settings view open."""
    app = request.getfixturevalue("app")
    harness.wait_for(lambda: app.driver.find_elements(By.CSS_SELECTOR, "button[aria-label='Settings']"), 15,
                     message="the page's settings button")[0].click()
    harness.wait_for(lambda: _card_text(app.driver).startswith("UPDATE"), 10, message="the update card")
    return app


def _card_text(driver) -> str:
    return driver.find_element(By.CSS_SELECTOR, ".update-card").text


def _card_button(driver, name: str):
    def find():
        for button in driver.find_elements(By.CSS_SELECTOR, ".update-card button"):
            if button.text == name:
                return button
        return None

    return harness.wait_for(find, 20, message=f"the button {name!r}")


def _wait_for_card(driver, text: str, timeout: float = 30):
    return harness.wait_for(lambda: text in _card_text(driver) and _card_text(driver), timeout,
                            message=f"the card to show {text!r}")


def _screenshot(name: str) -> Path:
    """A screenshot of the settled page: under Xvfb the screen follows the page a second or
    two late, so shots are taken until two in a row agree and the window is not blank."""
    x, y, width, height = harness.window_geometry(harness.app_window())
    previous = b""

    def settled():
        nonlocal previous
        time.sleep(0.7)
        shot = harness.screenshot(name)
        current = shot.read_bytes()
        same, previous = current == previous, current
        return same and harness.image_spread(shot, crop=(x, y, width, height)) > 0.02 and shot

    return harness.wait_for(settled, 20, interval=0, message=f"a settled page for {name}")


def _new_program(marker: Path) -> bytes:
    """A program that records that it ran, padded to a size that takes a moment to download."""
    script = f"#!/bin/sh\necho restarted > '{marker}'\n".encode()
    return script + b"#" * (ARTIFACT_SIZE - len(script) - 1) + b"\n"


RECORD_HINTS = """
window.__updateHints = [];
const record = () => {
  const hint = document.querySelector('.update-card-hint');
  const bar = document.querySelector('.update-progress-fill');
  const seen = (hint ? hint.textContent : '') + '|' + (bar ? bar.style.width : '');
  const hints = window.__updateHints;
  if (hint && hints[hints.length - 1] !== seen) hints.push(seen);
};
new MutationObserver(record).observe(document.body, {subtree: true, childList: true, characterData: true,
                                                     attributes: true});
"""


def _poll_hints_until(driver, done, timeout: float) -> list[list[str]]:
    """The card's recorded hints, read until `done()`; the page goes away when the program
    restarts, so the last answer before that is what the test sees."""
    hints: list[str] = []
    deadline = time.monotonic() + timeout
    while not done() and time.monotonic() < deadline:
        try:
            hints = driver.execute_script("return window.__updateHints") or hints
        except Exception:
            time.sleep(0.1)
            continue
        time.sleep(0.03)
    return [entry.split("|") for entry in hints]


def test_check_download_install_and_restart(card_app, update_server, installed_program, tmp_path):
    driver = card_app.driver
    marker = tmp_path / "restarted"
    new_program = _new_program(marker)
    update_server.publish("0.2.0", new_program)

    _card_button(driver, "Check for updates").click()
    text = _wait_for_card(driver, "is available")
    assert "Version 0.2.0 is available" in text
    _screenshot("update-card-available-light")

    driver.execute_script(RECORD_HINTS)
    _card_button(driver, "Download and install").click()
    hints = _poll_hints_until(driver, marker.exists, 60)

    # The install replaced the program file, keeping its permissions, and the page restarted
    # into the new program.
    assert marker.exists(), "the new program did not run"
    assert installed_program.read_bytes() == new_program
    assert stat.S_IMODE(installed_program.stat().st_mode) == 0o750
    assert sorted(p.name for p in installed_program.parent.iterdir()) == ["vexmar"]

    # What the card showed while downloading: the percentage rising from 0, the bar in step.
    percents = [int(hint.rsplit(" ", 1)[1][:-1]) for hint, _ in hints]
    assert all(hint.startswith("Downloading update... ") for hint, _ in hints), hints
    assert percents and percents[0] == 0, hints
    assert percents == sorted(percents), hints
    assert any(0 < p < 100 for p in percents), hints
    assert all(width == f"{p}%" for (_, width), p in zip(hints, percents)), hints


def test_no_newer_version_is_up_to_date(card_app, update_server, installed_program):
    driver = card_app.driver
    original = installed_program.read_bytes()
    update_server.publish(update_server.build.version, b"#!/bin/sh\n")

    _card_button(driver, "Check for updates").click()
    assert "You're up to date" in _wait_for_card(driver, "You're up to date")
    assert not driver.find_elements(By.CSS_SELECTOR, ".update-card button")
    _screenshot("update-card-up-to-date-light")
    assert installed_program.read_bytes() == original


def test_failed_check_shows_the_error_and_tries_again(card_app, update_server):
    driver = card_app.driver
    driver.find_element(By.CSS_SELECTOR, "button[aria-label='Switch to dark mode']").click()

    # Neither endpoint has a manifest yet.
    _card_button(driver, "Check for updates").click()
    text = _wait_for_card(driver, "Update check failed")
    assert "Could not fetch a valid update manifest: " in text
    assert FIRST_ENDPOINT_PATH in text and "404" in text
    assert "You're up to date" not in text
    _screenshot("update-card-check-failed-dark")

    update_server.publish("0.3.0", b"#!/bin/sh\n")
    _card_button(driver, "Try again").click()
    assert "Version 0.3.0 is available" in _wait_for_card(driver, "is available")
    _screenshot("update-card-available-dark")


@pytest.mark.parametrize("case", ["other key", "truncated download", "older release"])
def test_refused_update_is_not_installed(card_app, update_server, installed_program, tmp_path, case):
    driver = card_app.driver
    original = installed_program.read_bytes()
    if case == "other key":
        stranger = tmp_path / "stranger"
        stranger.mkdir()
        subprocess.run(["minisign", "-G", "-W", "-p", str(stranger / "key.pub"), "-s", str(stranger / "key.sec")],
                       check=True, capture_output=True)
        update_server.publish("0.2.0", _new_program(tmp_path / "ran"), signer=stranger / "key.sec")
        expected = "The update was signed with another key than the trusted one"
    elif case == "truncated download":
        update_server.publish("0.2.0", _new_program(tmp_path / "ran"), url_prefix="/truncated")
        expected = "Could not download the update: "
    else:
        # A release the key really signed, offered by the endpoint under a higher version.
        update_server.publish("0.2.0", _new_program(tmp_path / "ran"), signed_as="0.1.2")
        expected = ('The offered update is not version 0.2.0 for linux-x86_64: '
                    'its signature names "vexmar 0.1.2 linux-x86_64"')

    _card_button(driver, "Check for updates").click()
    _wait_for_card(driver, "is available")
    _card_button(driver, "Download and install").click()
    text = _wait_for_card(driver, "Update failed")
    assert expected in text
    assert "You're up to date" not in text
    if case == "other key":
        _screenshot("update-card-update-failed-light")

    assert installed_program.read_bytes() == original
    assert sorted(p.name for p in installed_program.parent.iterdir()) == ["vexmar"]
    assert not (tmp_path / "ran").exists()

    # Try again starts a new check.
    _card_button(driver, "Try again").click()
    assert "Version 0.2.0 is available" in _wait_for_card(driver, "is available")
