"""The window keeps painting while an application command runs."""

import os
import threading
import time

from harness import wait_for

START_FRAMES = """
window.__frames = 0;
const tick = () => { window.__frames += 1; requestAnimationFrame(tick); };
requestAnimationFrame(tick);
"""

START_MERGE = """
const [files, settings] = arguments;
window.__merge = undefined;
window.__VEXMAR__.invoke("merge_and_export", { files, settings }).then(
  (value) => { window.__merge = { ok: true, value }; },
  (error) => { window.__merge = { ok: false, value: String(error) }; });
"""


def file_config(path):
    return {"path": str(path), "sheetIndex": 0, "headerRow": 0, "columnMap": {}, "skipEmptyRows": True,
            "excludedColumns": []}


def test_frames_keep_coming_during_a_long_merge(app):
    # The last input is a named pipe that the test fills only after watching the window for a
    # while: the merge is held on its worker thread for as long as the test needs, however fast
    # the machine merges, and then finishes with every row.
    rows = "\n".join(f"{i},name {i},{i * 7 % 1000},city {i % 97},{i * 13 % 10007}" for i in range(300_000))
    header = "id,name,score,city,code\n"
    inputs = []
    for index in range(2):
        path = app.home.files / f"big{index}.csv"
        path.write_text(header + rows + "\n")
        inputs.append(path)
    held = app.home.files / "held.csv"
    os.mkfifo(held)
    inputs.append(held)
    output = app.home.files / "merged.xlsx"
    settings = {"outputPath": str(output), "format": "xlsx", "includeHeader": True, "deduplicate": False,
                "mergeDirection": "vertical", "keepUnmatched": False, "selectedUnmatchedColumns": [],
                "renameDuplicates": False, "skipDuplicateColumns": False, "joinColumns": [], "columnOrder": [],
                "strictColumnOrder": False}

    # The page's frames run steadily before the merge starts.
    app.driver.execute_script(START_FRAMES)
    wait_for(lambda: app.driver.execute_script("return window.__frames") > 30, 20, message="steady frames")

    app.driver.execute_script(START_MERGE, [file_config(p) for p in inputs], settings)
    samples = []  # (seconds the poll took, frames so far)
    while len(samples) < 20:
        started = time.monotonic()
        frames, done = app.driver.execute_script("return [window.__frames, window.__merge !== undefined]")
        assert not done, app.driver.execute_script("return window.__merge")
        samples.append((time.monotonic() - started, frames))
        time.sleep(0.1)

    def release():
        with open(held, "w") as pipe:
            pipe.write(header + rows + "\n")

    writer = threading.Thread(target=release)
    writer.start()
    result = wait_for(lambda: app.driver.execute_script("return window.__merge"), 300, message="the merge")
    writer.join()
    assert result == {"ok": True, "value": str(output)}

    slowest_poll = max(took for took, _ in samples)
    assert slowest_poll < 1.0, f"the window stopped answering for {slowest_poll:.1f}s"
    frames_during_merge = samples[-1][1] - samples[0][1]
    seconds = len(samples) * 0.1
    assert frames_during_merge >= 10 * seconds, (frames_during_merge, seconds)
    assert output.stat().st_size > 0
