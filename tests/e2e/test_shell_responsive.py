"""The window keeps painting while an application command runs."""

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
    rows = "\n".join(f"{i},name {i},{i * 7 % 1000},city {i % 97},{i * 13 % 10007}" for i in range(300_000))
    inputs = []
    for index in range(3):
        path = app.home.files / f"big{index}.csv"
        path.write_text("id,name,score,city,code\n" + rows + "\n")
        inputs.append(path)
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
    while len(samples) < 600:
        started = time.monotonic()
        frames, done = app.driver.execute_script("return [window.__frames, window.__merge !== undefined]")
        if done:
            break
        samples.append((time.monotonic() - started, frames))
        time.sleep(0.1)
    result = wait_for(lambda: app.driver.execute_script("return window.__merge"), 300, message="the merge")
    assert result == {"ok": True, "value": str(output)}

    assert len(samples) >= 5, f"the merge finished too quickly to observe ({len(samples)} polls)"
    slowest_poll = max(took for took, _ in samples)
    assert slowest_poll < 1.0, f"the window stopped answering for {slowest_poll:.1f}s"
    frames_during_merge = samples[-1][1] - samples[0][1]
    seconds = len(samples) * 0.1
    assert frames_during_merge >= 10 * seconds, (frames_during_merge, seconds)
    assert output.stat().st_size > 0
