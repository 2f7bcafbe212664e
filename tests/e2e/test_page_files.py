"""File intake and the file list on the real program: files dropped for real onto the window,
probed by the real back end, reordered and removed with the mouse."""
import os
import threading
import time

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from harness import OPEN_DIALOG_TITLE, REPO, answer_file_dialog, cancel_file_dialog, drop_files, wait_for
from merge_files import write_csv
from page_shell import add_files, button, drag_row, file_rows, listed_files, page_screenshot, row_element, row_names


def write_text(path, text):
    path.write_text(text, encoding="utf-8")
    return path


def test_dropped_files_show_their_counts_and_columns(app, driver):
    folder = app.home.files
    sales = write_csv(folder / "sales.csv", [["id", "name", "city"], ["1", "Ann", "Oslo"], ["2", "Bob", "Rome"]])
    regions = write_text(folder / "Regions.TSV", "region\tmanager\nNorth\tKim\n")
    notes = write_text(folder / "notes.txt", "a;b\n1;2\n3;4\n5;6\n")
    single_row = write_csv(folder / "one.csv", [["only"], ["x"]])
    ignored = [write_text(folder / "slides.pdf", "%PDF"), write_text(folder / "book.ods", "x"), write_text(folder / "README", "x")]

    drop_files([sales, *ignored, regions, notes, single_row])
    wait_for(lambda: len(listed_files(driver)) == 4, 20, message="the four data files")
    time.sleep(0.5)  # anything else would have been added by now

    rows = file_rows(driver)
    assert [(r["name"], r["badge"], r["detail"], r["failed"]) for r in rows] == [
        ("sales.csv", "CSV", "2 rows · 3 cols", False),
        ("Regions.TSV", "TSV", "1 rows · 2 cols", False),
        ("notes.txt", "TXT", "3 rows · 2 cols", False),
        ("one.csv", "CSV", "1 rows · 1 cols", False),
    ]
    label = driver.find_element(By.CSS_SELECTOR, ".file-section-label").get_attribute("innerText")
    assert label == "FILES (4)"
    # With files listed the drop zone shrinks to its compact form.
    assert button(driver, "Add more files")
    assert not driver.find_elements(By.XPATH, "//*[normalize-space(.)='Drop files here']")


@pytest.fixture(params=[("C.UTF-8", "1234567"), ("en_US.UTF-8", "1,234,567")], ids=["posix", "english"])
def desktop_locale(request, monkeypatch):
    """The program started under a desktop locale; the row count it should show for 1234567.
    The POSIX locale groups no digits."""
    locale, grouped = request.param
    for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("LANG", locale)
    return grouped


def test_large_row_count_is_grouped_in_the_users_locale(desktop_locale, app, driver):
    folder = app.home.files
    big = folder / "big.csv"
    with big.open("w") as out:
        out.write("n\n")
        out.write("1\n" * 1_234_567)
    add_files(driver, [big])
    assert file_rows(driver)[0]["detail"] == f"{desktop_locale} rows · 1 cols"


def test_unreadable_file_stays_as_a_red_row_and_blocks_its_path(app, driver):
    folder = app.home.files
    broken = folder / "broken.xlsx"
    broken.write_bytes(b"this is not a zip archive")
    good = write_csv(folder / "good.csv", [["x"], ["1"]])
    # The exact text the back end gives for this file.
    answer = app.invoke("parse_file", {"path": str(broken)})
    assert answer["ok"] is False and answer["value"]

    add_files(driver, [good, broken])
    rows = file_rows(driver)
    assert [(r["name"], r["badge"], r["detail"], r["failed"]) for r in rows] == [
        ("good.csv", "CSV", "1 rows · 1 cols", False),
        ("broken.xlsx", "?", answer["value"], True),
    ]
    assert rows[1]["background"] != rows[0]["background"]
    page_screenshot(driver, "page_files_failed_row")

    # The same path again adds nothing while it is listed, failed or not.
    drop_files([broken, good])
    time.sleep(1.0)
    assert row_names(driver) == ["good.csv", "broken.xlsx"]

    row_element(driver, "broken.xlsx").find_element(By.CSS_SELECTOR, "button[aria-label='Remove file']").click()
    wait_for(lambda: row_names(driver) == ["good.csv"], 5, message="the failed row to go")
    add_files(driver, [broken])
    assert row_names(driver) == ["good.csv", "broken.xlsx"]


def test_a_batch_appears_together_and_paths_in_flight_are_not_added_twice(app, driver):
    folder = app.home.files
    first = write_csv(folder / "first.csv", [["a"], ["1"]])
    # A named pipe: its probe waits until the test writes the contents.
    slow = folder / "slow.csv"
    os.mkfifo(slow)
    last = write_csv(folder / "last.csv", [["c"], ["3"]])

    drop_files([first, slow, last])
    time.sleep(1.0)
    assert listed_files(driver) == [], "nothing is listed before the batch's last probe answers"

    # Dropped again while its probe is pending, and once more under another spelling of its key.
    drop_files([slow, folder / "SLOW.CSV"])
    time.sleep(1.0)
    assert listed_files(driver) == []

    writer = threading.Thread(target=lambda: slow.write_text("b\n2\n"))
    writer.start()
    wait_for(lambda: len(listed_files(driver)) == 3, 20, message="the whole batch")
    writer.join(timeout=10)
    time.sleep(1.0)
    assert row_names(driver) == ["first.csv", "slow.csv", "last.csv"]
    assert not any(row["failed"] for row in file_rows(driver))


def test_rows_are_reordered_by_their_grip_and_removed(app, driver):
    folder = app.home.files
    paths = [write_csv(folder / f"{name}.csv", [[name], ["1"]]) for name in ("one", "two", "three")]
    add_files(driver, paths)

    drag_row(driver, "one.csv", onto="three.csv")
    wait_for(lambda: row_names(driver) == ["two.csv", "three.csv", "one.csv"], 5, message="one.csv to move last")

    # Released above the list: the last row under the pointer is still the target.
    drag_row(driver, "one.csv", onto="two.csv", then_offset=(0, -150))
    wait_for(lambda: row_names(driver) == ["one.csv", "two.csv", "three.csv"], 5, message="one.csv to move first")

    # Pressed and released on its own row: nothing changes.
    before = row_names(driver)
    drag_row(driver, "two.csv")
    time.sleep(0.3)
    assert row_names(driver) == before

    row_element(driver, before[1]).find_element(By.CSS_SELECTOR, "button[aria-label='Remove file']").click()
    wait_for(lambda: row_names(driver) == [before[0], before[2]], 5, message="the middle row to go")


def test_workbooks_show_what_the_back_end_reads_from_them(app, driver):
    workbooks = REPO / "tests" / "fixtures" / "workbooks"
    paths = [workbooks / "cell_kinds.xlsx", workbooks / "xls_cell_kinds.xls", workbooks / "encrypted.xlsx"]
    answers = [app.invoke("parse_file", {"path": str(path)}) for path in paths]
    assert [answer["ok"] for answer in answers] == [True, True, False]

    add_files(driver, paths)

    def expected(path, answer):
        if not answer["ok"]:
            return (path.name, "?", answer["value"], True)
        meta = answer["value"]
        columns = f" · {len(meta['columns'])} cols" if meta["columns"] else ""
        return (meta["filename"], meta["format"].upper(), f"{meta['rowCount']} rows{columns}", False)

    rows = file_rows(driver)
    assert [(r["name"], r["badge"], r["detail"], r["failed"]) for r in rows] == [
        expected(path, answer) for path, answer in zip(paths, answers)
    ]


def test_browsing_through_the_open_dialog(app, driver):
    folder = app.home.files
    chosen = write_csv(folder / "chosen.csv", [["k", "v"], ["1", "2"]])

    driver.find_element(By.CSS_SELECTOR, ".drop-zone").click()
    cancel_file_dialog(OPEN_DIALOG_TITLE)
    time.sleep(0.5)
    assert listed_files(driver) == []

    driver.find_element(By.CSS_SELECTOR, ".drop-zone").click()
    answer_file_dialog(chosen, OPEN_DIALOG_TITLE)
    wait_for(lambda: listed_files(driver) == ["chosen.csv"], 20, message="the chosen file")
    assert file_rows(driver)[0]["detail"] == "1 rows · 2 cols"

    # The compact form browses too.
    other = write_csv(folder / "other.tsv", [["a\tb"], ["1\t2"]])
    button(driver, "Add more files").click()
    answer_file_dialog(other, OPEN_DIALOG_TITLE)
    wait_for(lambda: listed_files(driver) == ["chosen.csv", "other.tsv"], 20, message="the second file")


def test_removing_files_from_the_keyboard_keeps_the_focus_in_the_list(app, driver):
    folder = app.home.files
    add_files(driver, [write_csv(folder / f"{name}.csv", [["a"], ["1"]]) for name in ("one", "two", "three")])
    focused = """
        const el = document.activeElement;
        const row = el.closest('ul.file-list > li');
        return [el.getAttribute('aria-label'), row ? row.querySelector('.file-name').innerText : null];
    """
    remove_two = row_element(driver, "two.csv").find_element(By.CSS_SELECTOR, "button[aria-label='Remove file']")
    driver.execute_script("arguments[0].focus()", remove_two)
    ActionChains(driver).send_keys(Keys.ENTER).perform()
    wait_for(lambda: row_names(driver) == ["one.csv", "three.csv"], 5, message="two.csv to be removed")
    assert driver.execute_script(focused) == ["Remove file", "three.csv"]
    ActionChains(driver).send_keys(Keys.SPACE).perform()
    wait_for(lambda: row_names(driver) == ["one.csv"], 5, message="three.csv to be removed")
    assert driver.execute_script(focused) == ["Remove file", "one.csv"]
    ActionChains(driver).send_keys(Keys.ENTER).perform()
    wait_for(lambda: row_names(driver) == [], 5, message="one.csv to be removed")
    assert driver.execute_script(focused) == ["Drop files here or click to browse", None]
