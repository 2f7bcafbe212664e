"""The window keeps painting while an application command runs."""

import time

from harness import wait_for

START_MERGE = """
const [files, settings] = arguments;
window.__frames = 0;
const tick = () => { window.__frames += 1; requestAnimationFrame(tick); };
requestAnimationFrame(tick);
window.__merge = undefined;
window.__VEXMAR__.invoke("merge_and_export", { files, settings }).then(
  (value) => { window.__merge = { ok: true, value }; },
  (error) => { window.__merge = { ok: false, value: String(error) }; });
"""


def file_config(path):
    return {"path": str(path), "sheetIndex": 0, "headerRow": 0, "columnMap": {}, "skipEmptyRows": True,
            "excludedColumns": []}


def test_frames_keep_coming_during_a_long_merge(app):
    rows = "\n".join(f"{i},name {i},{i * 7 % 1000},city {i % 97},{i * 13 % 10007}" for i in range(400_000))
    inputs = []
    for index in range(3):
        path = app.home.files / f"big{index}.csv"
        path.write_text("id,name,score,city,code\n" + rows + "\n")
        inputs.append(path)
    output = app.home.files / "merged.csv"
    settings = {"outputPath": str(output), "format": "csv", "includeHeader": True, "deduplicate": True,
                "mergeDirection": "vertical", "keepUnmatched": False, "selectedUnmatchedColumns": [],
                "renameDuplicates": False, "skipDuplicateColumns": False, "joinColumns": [], "columnOrder": [],
                "strictColumnOrder": False}

    app.driver.execute_script(START_MERGE, [file_config(p) for p in inputs], settings)
    samples = []
    while app.driver.execute_script("return window.__merge") is None and len(samples) < 200:
        samples.append(app.driver.execute_script("return window.__frames"))
        time.sleep(0.1)
    result = wait_for(lambda: app.driver.execute_script("return window.__merge"), 120, message="the merge")
    assert result == {"ok": True, "value": str(output)}
    # While the merge ran, the page answered every poll and its frames kept advancing.
    assert len(samples) >= 5, f"the merge finished too quickly to observe ({len(samples)} samples)"
    assert samples[-1] - samples[0] >= 10, samples
    assert output.exists()
