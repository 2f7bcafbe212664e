#!/usr/bin/python3
"""The page at scale, measured in the real program under Xvfb through WebKitWebDriver.

    /usr/bin/python3 bench/page_scale_bench.py [--binary PATH ...] [--repeat N] [--shots DIR] [--only SUBSTRING]

Each --binary (default: build/vexmar) is run in one X session, the builds taking turns case
group by case group, so the figures of two builds are comparable; with --shots every build also saves the page in a few states, both
themes, as DIR/<label>/<state>_<theme>.png for comparing the looks; --only runs just the case groups
with a case whose name holds SUBSTRING (for example --only 10,000).

Files are added as a window drop: the page's drop listener gets a "window:drag-drop" event
through the shell's event hub, as from a drag, and reads the files with parse_file.

Measured in the page (performance.now()):
  show      time from the drop to the first frame drawn after the column card shows its column count
            and its first screenful of chips (all of them, or as many as reach past the window's bottom);
            a drag over the window: from the shell's "enter" or "leave" event to the first frame
            drawn after the drop zone shows it
  show all  time from the drop to the first frame drawn after every chip is drawn; the page may add
            chips in steps after the first screenful
  latency   time from the pointer press (a drag: the release) to the first frame drawn after the
            change shows
  block     the longest time the main thread answered nothing (a setTimeout heartbeat every
            ~4 ms; WebKit has no 'longtask' entries) from the input until the page is idle again,
            for a drop after every chip is drawn
  scroll    frames a second while the page is scrolled by SCROLL_STEP px every animation frame,
            and the longest frame
Cases: a 10,000- and a 1,000-column file (show, a chip click, a drag); a 1,000-column file whose
every name is too long for its chip (show); files dragged over the
window and away while the 10,000-column card shows; 50 files with 1,960 unmatched columns
("All", "None"); scrolling the 10,000-column card, a card of 2,000 chips and
100 saved settings in the Apply view. Figures are medians of --repeat runs (block: the worst).
"""

from __future__ import annotations

import argparse
import json
import statistics
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

import conftest  # noqa: E402
import harness  # noqa: E402
from merge_files import write_csv  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

SCROLL_STEP = 40
SCROLL_FRAMES = 150
IDLE_MS = 400

# Installed after every page load: the heartbeat, frame waits and input times.
BENCH_SCRIPT = r"""
if (!window.__bench) {
  const hb = { running: false, last: 0, maxGap: 0 };
  const inputs = {};
  for (const type of ["pointerdown", "pointerup", "click"]) {
    window.addEventListener(type, () => { inputs[type] = performance.now(); }, true);
  }
  const tick = () => {
    if (!hb.running) return;
    const now = performance.now();
    hb.maxGap = Math.max(hb.maxGap, now - hb.last);
    hb.last = now;
    setTimeout(tick, 0);
  };
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
  window.__bench = {
    inputs,
    longtaskSupported: typeof PerformanceObserver !== "undefined" &&
      (PerformanceObserver.supportedEntryTypes || []).includes("longtask"),
    start() {
      for (const key of Object.keys(inputs)) delete inputs[key];
      hb.running = true; hb.last = performance.now(); hb.maxGap = 0;
      setTimeout(tick, 0);
    },
    stop() { hb.running = false; return hb.maxGap; },
    // The time the first frame after `test()` turned true was done: the frame in which it was
    // seen is laid out and painted before the next frame's callbacks run.
    async shownAfter(test, timeoutMs) {
      const deadline = performance.now() + timeoutMs;
      while (!test()) {
        if (performance.now() > deadline) throw new Error("timed out");
        await frame();
      }
      await frame();
      return frame();
    },
    async idle() {
      const until = performance.now() + __IDLE__;
      while (performance.now() < until) await frame();
    },
    badge() {
      const badge = document.querySelector(".column-analysis .column-count");
      return badge ? badge.textContent : null;
    },
    chips() { return document.querySelectorAll(".column-analysis .column-chip"); },
    // Every chip is drawn, or as many as reach past the bottom of the window.
    screenful(total) {
      const chips = this.chips();
      return chips.length === total ||
        (chips.length > 0 && chips[chips.length - 1].getBoundingClientRect().top > window.innerHeight);
    },
    drop(paths) {
      return this.dragEvent({ type: "drop", paths, position: { x: 300, y: 170 } });
    },
    dragEvent(payload) {
      return window.__VEXMAR__.invoke("plugin:event|emit", { event: "window:drag-drop", payload });
    },
  };
}
return window.__bench.longtaskSupported;
""".replace("__IDLE__", str(IDLE_MS))

SHOW_SCRIPT = r"""
const [paths, expected, chips, done] = arguments;
const B = window.__bench;
(async () => {
  B.start();
  const t0 = performance.now();
  await B.drop(paths);
  const shown = await B.shownAfter(() => B.badge() === expected && B.screenful(chips), 120000);
  const all = await B.shownAfter(() => B.chips().length === chips, 120000);
  await B.idle();
  done({ show: shown - t0, "show all": all - t0, block: B.stop() });
})().catch((e) => done({ error: String(e) }));
"""

ARM_SCRIPT = "window.__bench.start();"

# A drag over the window ("enter") or away from it ("leave"), reported from the event's sending
# to the first frame that shows the drop zone's answer.
DRAG_SCRIPT = r"""
const [payload, label, done] = arguments;
const B = window.__bench;
const shows = () => [...document.querySelectorAll(".drop-zone-compact, .drop-zone-title")]
  .some((element) => element.textContent.includes(label));
(async () => {
  B.start();
  const t0 = performance.now();
  await B.dragEvent(payload);
  const shown = await B.shownAfter(shows, 120000);
  await B.idle();
  done({ show: shown - t0, block: B.stop() });
})().catch((e) => done({ error: String(e) }));
"""

# Waits for the change (a test given as a function body) and reports from the press, or the
# release when `from` says so.
AWAIT_SCRIPT = r"""
const [testBody, from, done] = arguments;
const B = window.__bench;
const test = new Function(testBody);
(async () => {
  const shown = await B.shownAfter(test, 120000);
  await B.idle();
  const block = B.stop();
  done({ latency: shown - B.inputs[from], block });
})().catch((e) => done({ error: String(e) }));
"""

SCROLL_SCRIPT = r"""
const [step, frames, done] = arguments;
const root = document.scrollingElement;
(async () => {
  root.scrollTop = 0;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const times = [];
  let direction = 1;
  for (let i = 0; i < frames; i++) {
    await new Promise((r) => requestAnimationFrame(r));
    times.push(performance.now());
    const before = root.scrollTop;
    root.scrollTop = before + direction * step;
    if (root.scrollTop === before) { direction = -direction; root.scrollTop = before + direction * step; }
  }
  const gaps = times.slice(1).map((t, i) => t - times[i]);
  done({ fps: 1000 * gaps.length / (times[times.length - 1] - times[0]), worst: Math.max(...gaps),
         height: root.scrollHeight });
  root.scrollTop = 0;
})().catch((e) => done({ error: String(e) }));
"""


# Starts a script that reports through its last argument, `done`, and returns at once. Long
# asynchronous scripts are not left to the driver: WebKitWebDriver at times answered "Could not
# parse script result" to one that ran for many seconds.
LAUNCH_SCRIPT = r"""
const [script, args] = arguments;
window.__benchJob = null;
const done = (value) => { window.__benchJob = JSON.stringify(value); };
new Function(script).apply(null, [...args, done]);
"""


def run_script(driver, script, *args):
    driver.execute_script(LAUNCH_SCRIPT, script, list(args))
    # Polled without harness.wait_for, which takes every error for a page between states: when
    # WebKit's web process crashed (Mesa's software GL under Xvfb segfaulted in its compositor
    # while a tall card scrolled), each poll failed with an invalid session and the benchmark sat
    # out the whole timeout. A failed poll now ends the run at once with the driver's error.
    deadline = time.monotonic() + 300
    while (job := driver.execute_script("return window.__benchJob")) is None:
        if time.monotonic() > deadline:
            raise RuntimeError("the page's measurement did not end within 300 s")
        time.sleep(0.2)
    answer = json.loads(job)
    if isinstance(answer, dict) and "error" in answer:
        raise RuntimeError(answer["error"])
    return answer


def load_page(driver):
    driver.refresh()
    harness.wait_for(lambda: driver.execute_script(
        "return document.readyState === 'complete' && typeof window.__VEXMAR__ === 'object'"), 30,
        message="the page to load")
    time.sleep(0.5)  # the page's start-up requests (theme, saved settings)
    return driver.execute_script(BENCH_SCRIPT)


def make_files(folder: Path) -> dict:
    files = {}
    for count in (1000, 10000):
        files[count] = write_csv(folder / f"wide_{count}.csv",
                                 [[f"column_{idx:05d}" for idx in range(count)], [str(idx) for idx in range(count)]])
    # Long names, as a survey's questions make them: every chip's name is cut.
    files["long"] = write_csv(folder / "long_names_1000.csv", [
        [f"Q{idx:04d} How satisfied were you with the service at your last visit to our branch" for idx in range(1000)],
        [str(idx) for idx in range(1000)]])
    # 2,000 chips: 1,000 matched columns and 1,000 unmatched ones.
    files["chips"] = [
        write_csv(folder / "chips_a.csv", [[f"shared_{idx:04d}" for idx in range(1000)], ["1"] * 1000]),
        write_csv(folder / "chips_b.csv",
                  [[f"shared_{idx:04d}" for idx in range(500)] + [f"own_{idx:04d}" for idx in range(1000)],
                   ["1"] * 1500]),
    ]
    # 50 files: 40 shared columns, then 40 columns of each later file's own: 1,960 unmatched.
    shared = [f"key_{idx:02d}" for idx in range(40)]
    files["fifty"] = [write_csv(folder / "many_00.csv", [shared, ["1"] * 40])]
    for file_idx in range(1, 50):
        own = [f"f{file_idx:02d}_extra_{idx:02d}" for idx in range(40)]
        files["fifty"].append(write_csv(folder / f"many_{file_idx:02d}.csv", [shared[:5] + own, ["1"] * 45]))
    return files


def saved_settings() -> list:
    """100 saved settings, half of them vertical with a saved order, half side by side."""
    presets = []
    for idx in range(100):
        vertical = idx % 2 == 0
        columns = [f"column_{c:03d}" for c in range(60)]
        presets.append({
            "name": f"Monthly report {idx:03d}",
            "direction": "vertical" if vertical else "horizontal",
            "keepUnmatched": True, "renameDuplicates": False, "skipDuplicateColumns": False,
            "format": "xlsx",
            "matchedColumnOrder": columns if vertical else [],
            "fileColumns": [] if vertical else [
                {"filename": "sales.csv", "includedColumns": columns[:30]},
                {"filename": "costs.csv", "includedColumns": columns[:1] + columns[30:]},
            ],
            "joinColumns": [] if vertical else ["column_000", "column_000"],
            "fileOrder": ["sales.csv", "costs.csv"],
            "savedAt": "12/16/2025",
        })
    return presets


def chip_click(driver, index: int) -> dict:
    chip = driver.find_elements(By.CSS_SELECTOR, "button.vertical-chip")[index]
    pressed = chip.get_attribute("aria-pressed")
    driver.execute_script(ARM_SCRIPT)
    chip.click()
    test = (f"const chip = document.querySelectorAll('button.vertical-chip')[{index}];"
            f"return chip && chip.getAttribute('aria-pressed') !== {json.dumps(pressed)};")
    return run_script(driver, AWAIT_SCRIPT, test, "pointerdown")


def chip_drag(driver, source: int, target: int) -> dict:
    chips = driver.find_elements(By.CSS_SELECTOR, "button.vertical-chip")
    moved = chips[source].get_attribute("textContent")
    driver.execute_script(ARM_SCRIPT)
    ActionChains(driver, duration=50).click_and_hold(chips[source]).move_by_offset(0, 8) \
        .move_to_element(chips[target]).pause(0.1).release().perform()
    test = (f"const chip = document.querySelectorAll('button.vertical-chip')[{target}];"
            f"return chip && chip.textContent === {json.dumps(moved)};")
    return run_script(driver, AWAIT_SCRIPT, test, "pointerup")


def section_click(driver, name: str, test: str) -> dict:
    button = driver.find_element(By.XPATH, f"//div[contains(@class,'column-section-header')]//button[normalize-space(.)='{name}']")
    driver.execute_script(ARM_SCRIPT)
    button.click()
    return run_script(driver, AWAIT_SCRIPT, test, "pointerdown")


def scroll(driver) -> dict:
    return run_script(driver, SCROLL_SCRIPT, SCROLL_STEP, SCROLL_FRAMES)


def set_theme(driver, dark: bool) -> None:
    toggle = driver.find_element(By.CSS_SELECTOR, "button[aria-label^='Switch to']")
    if (toggle.get_attribute("aria-label") == "Switch to light mode") != dark:
        toggle.click()
    harness.wait_for(lambda: driver.execute_script("return document.documentElement.dataset.theme")
                     == ("dark" if dark else "light"), 5, message="the theme to switch")


def shoot(driver, shots: Path | None, state: str) -> None:
    if shots is None:
        return
    shots.mkdir(parents=True, exist_ok=True)
    for dark in (False, True):
        set_theme(driver, dark)
        driver.execute_script("document.activeElement && document.activeElement.blur(); window.scrollTo(0, 0);")
        # Move the pointer off the page's controls so no hover look is captured.
        ActionChains(driver).move_by_offset(0, 0).perform()
        driver.execute_async_script("const d = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(d));")
        time.sleep(0.6)  # colour transitions
        driver.get_screenshot_as_file(str(shots / f"{state}_{'dark' if dark else 'light'}.png"))
    set_theme(driver, False)


def median(runs: list[dict], key: str) -> float:
    return statistics.median(run[key] for run in runs)


def worst(runs: list[dict], key: str) -> float:
    return max(run[key] for run in runs)


def card_cases(count: int):
    """Show time, a chip click and a drag on one file of `count` columns; scrolling it at 10,000."""

    def cases(driver, files, repeat, shots, record):
        shows, clicks, drags = [], [], []
        for _ in range(repeat):
            load_page(driver)
            shows.append(run_script(driver, SHOW_SCRIPT, [files[count]], str(count), count))
            clicks.append(chip_click(driver, 1))
            drags.append(chip_drag(driver, 0, 3))
        record(f"{count:,}-column card: show", shows)
        record(f"{count:,}-column card: chip click", clicks)
        record(f"{count:,}-column card: drag", drags)
        if count == 1000:
            shoot(driver, shots, "card_1000")
        else:
            record(f"{count:,}-column card: scroll", [scroll(driver) for _ in range(repeat)])

    return cases


def long_names_cases(driver, files, repeat, shots, record):
    """A card whose every name is cut short: each chip is measured and given its tooltip."""
    shows = []
    for _ in range(repeat):
        load_page(driver)
        shows.append(run_script(driver, SHOW_SCRIPT, [files["long"]], "1000", 1000))
    record("1,000 long names: show", shows)
    shoot(driver, shots, "long_names")


def drag_over_cases(driver, files, repeat, shots, record):
    """Files dragged over the window and away again while the 10,000-column card shows."""
    load_page(driver)
    run_script(driver, SHOW_SCRIPT, [files[10000]], "10000", 10000)
    enters, leaves = [], []
    enter = {"type": "enter", "paths": [str(files[1000])], "position": {"x": 300, "y": 170}}
    for _ in range(repeat):
        enters.append(run_script(driver, DRAG_SCRIPT, enter, "Release to add files"))
        leaves.append(run_script(driver, DRAG_SCRIPT, {"type": "leave"}, "Add more files"))
    record("10,000-column card: drag over", enters)
    record("10,000-column card: drag away", leaves)
    if shots is not None:
        run_script(driver, DRAG_SCRIPT, enter, "Release to add files")
        shoot(driver, shots, "drag_over")
        run_script(driver, DRAG_SCRIPT, {"type": "leave"}, "Add more files")


def chips_cases(driver, files, repeat, shots, record):
    load_page(driver)
    run_script(driver, SHOW_SCRIPT, files["chips"], "1000", 2000)
    record("2,000 chips: scroll", [scroll(driver) for _ in range(repeat)])


def fifty_files_cases(driver, files, repeat, shots, record):
    load_page(driver)
    run_script(driver, SHOW_SCRIPT, files["fifty"], "40", 2000)
    all_runs, none_runs = [], []
    every = "return (document.querySelector('.column-hint') || {}).textContent === '1960 of 1960 unmatched columns will be included';"
    for _ in range(repeat):
        all_runs.append(section_click(driver, "All", every))
        none_runs.append(section_click(driver, "None", "return !document.querySelector('.column-hint');"))
    record("50 files, 1,960 unmatched: All", all_runs)
    record("50 files, 1,960 unmatched: None", none_runs)
    section_click(driver, "All", every)
    driver.find_elements(By.CSS_SELECTOR, "button.vertical-chip")[2].click()
    shoot(driver, shots, "fifty_files")


def apply_view_cases(driver, files, repeat, shots, record):
    load_page(driver)
    driver.find_element(By.XPATH, "//button[@role='tab' and normalize-space(.)='Apply']").click()
    harness.wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, "article.preset-card")) == 100, 10,
                     message="the 100 saved settings")
    driver.find_elements(By.CSS_SELECTOR, ".preset-card-toggle")[1].click()
    harness.wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".preset-card-details"), 5)
    record("100 saved settings: scroll", [scroll(driver) for _ in range(repeat)])
    shoot(driver, shots, "apply_view")


# Each group with the names of the cases it records, so --only can choose groups before running them.
GROUPS = [
    (card_cases(1000), [f"1,000-column card: {case}" for case in ("show", "chip click", "drag")]),
    (card_cases(10000), [f"10,000-column card: {case}" for case in ("show", "chip click", "drag", "scroll")]),
    (long_names_cases, ["1,000 long names: show"]),
    (drag_over_cases, ["10,000-column card: drag over", "10,000-column card: drag away"]),
    (chips_cases, ["2,000 chips: scroll"]),
    (fifty_files_cases, ["50 files, 1,960 unmatched: All", "50 files, 1,960 unmatched: None"]),
    (apply_view_cases, ["100 saved settings: scroll"]),
]


def run_builds(binaries: list[Path], groups: list, repeat: int, shots: Path | None) -> list[dict]:
    """Every group of cases on a newly started program, the builds taking turns group by group,
    so no case pays for an earlier one and a change in the machine's load hits every build alike."""
    tables: list[dict] = [{} for _ in binaries]
    with tempfile.TemporaryDirectory(dir=harness.TEMP_ROOT) as root:
        home = conftest.AppHome(Path(root))
        home.settings_file.parent.mkdir(parents=True, exist_ok=True)
        home.settings_file.write_text(json.dumps({"presets": saved_settings()}))
        files = make_files(home.files)
        for group in groups:
            for idx, binary in enumerate(binaries):
                harness.BINARY = binary
                results = tables[idx]

                def record(name: str, runs: list[dict], results=results, idx=idx) -> None:
                    results[name] = {key: (worst(runs, key) if key in ("block", "worst") else median(runs, key))
                                     for key in runs[0] if key != "height"}
                    print(f"  build{idx + 1} {name}: {results[name]}", file=sys.stderr, flush=True)

                dog = conftest.Watchdog(1800)
                session = conftest.DriverSession(home, dog)
                try:
                    session.driver.set_script_timeout(300)
                    session.driver.set_window_size(1280, 800)
                    results["longtask entries"] = load_page(session.driver)
                    group(session.driver, files, repeat, shots / f"build{idx + 1}" if shots else None, record)
                finally:
                    session.close()
                    dog.cancel()
    return tables


class _TempFactory:
    """What the X server fixture asks of pytest's tmp_path_factory."""

    def mktemp(self, name: str) -> Path:
        return Path(tempfile.mkdtemp(prefix=name, dir=harness.TEMP_ROOT))


def cell(key: str, value) -> str:
    if isinstance(value, bool):
        return str(value)
    return f"{value:.1f} fps" if key == "fps" else f"{value:,.0f} ms"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", action="append", type=Path,
                        help="a program to measure (repeatable); default build/vexmar")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--shots", type=Path, help="save screenshots of a few states under this folder")
    parser.add_argument("--only", metavar="SUBSTRING", default="",
                        help="run only the case groups whose case names contain SUBSTRING")
    options = parser.parse_args()
    groups = [group for group, names in GROUPS if any(options.only in name for name in names)]
    if not groups:
        parser.error(f"no case group has a case named with {options.only!r}")
    binaries = options.binary or [harness.REPO / "build" / "vexmar"]
    labels = [f"{binary}" for binary in binaries]

    harness.TEMP_ROOT.mkdir(parents=True, exist_ok=True)
    harness.BINARY = binaries[0]  # the X server fixture checks that it exists
    display = conftest.x_display.__wrapped__(_TempFactory())
    next(display)
    try:
        tables = run_builds(binaries, groups, options.repeat, options.shots)
    finally:
        next(display, None)

    for idx, label in enumerate(labels):
        print(f"build{idx + 1}: {label}")
    names = list(tables[0])
    width = max(len(name) for name in names) + 2

    def text(table: dict, name: str) -> str:
        value = table.get(name)
        if value is None:
            return "-"
        if not isinstance(value, dict):
            return cell(name, value)
        return ", ".join(f"{key} {cell(key, v)}" for key, v in value.items())

    cell_width = max(len(text(table, name)) for table in tables for name in names) + 3
    print("case".ljust(width) + "".join(f"build{idx + 1}".rjust(cell_width) for idx in range(len(tables))))
    for name in names:
        print(name.ljust(width) + "".join(text(table, name).rjust(cell_width) for table in tables))


if __name__ == "__main__":
    main()
