"""Merge options and "Merge & Save" on the real program: files dropped for real, the native
save dialog answered by typing, and the file the back end wrote read back."""
import pytest

from harness import wait_for
from merge_files import read_csv, read_xlsx, write_csv, write_xlsx
from merge_page import (
    add_files,
    choose_direction,
    choose_format,
    chosen_format,
    drag_chip,
    error_banner,
    join_select,
    matched_chip,
    matched_order,
    merge_and_save,
    page_screenshot,
    page_text,
    press_merge_and_cancel,
    wait_for_saved_toast,
)


def vertical_inputs(folder):
    """A CSV and a workbook with the same columns in another order, the workbook with one more."""
    first = write_csv(folder / "north.csv", [["id", "name", "city"], ["1", "Ann", "Oslo"], ["2", "Bob", "Rome"]])
    second = write_xlsx(folder / "south.xlsx", [["city", "id", "name", "zone"], ["Lima", "3", "Cy", "S"]])
    return first, second


def arrange_vertical(driver):
    """Moves city to the front and excludes name, as a person would with the chips."""
    wait_for(lambda: matched_order(driver) == ["id", "name", "city"], 10, message="the matched columns")
    drag_chip(driver, "city", onto="id")
    wait_for(lambda: matched_order(driver) == ["city", "id", "name"], 10, message="city to move first")
    matched_chip(driver, "name").click()
    wait_for(lambda: "is-excluded" in matched_chip(driver, "name").get_attribute("class"), 5,
             message="name to be excluded")


@pytest.mark.parametrize("label", ["XLSX", "CSV"])
def test_vertical_merge_with_dragged_order_and_an_exclusion(app, driver, label):
    folder = app.home.files
    add_files(driver, vertical_inputs(folder))
    # The first file is a CSV, so CSV is proposed.
    assert chosen_format(driver) == "CSV"
    arrange_vertical(driver)
    choose_format(driver, label)
    page_screenshot(driver, f"page_merge_vertical_{label.lower()}", dark=label == "XLSX")
    output = folder / f"stacked.{label.lower()}"
    merge_and_save(driver, output)
    wait_for_saved_toast(driver, output.name)

    expected = [["city", "id", "zone"], ["Oslo", "1", ""], ["Rome", "2", ""], ["Lima", "3", "S"]]
    if label == "XLSX":
        rows, sheets = read_xlsx(output)
        assert sheets == ["Sheet1"]
        assert rows == expected
    else:
        assert read_csv(output) == expected
    assert error_banner(driver) is None


def test_side_by_side_left_join_on_a_column_per_file(app, driver):
    folder = app.home.files
    people = write_csv(folder / "people.csv", [["id", "name"], ["1", "Ann"], ["2", "Bob"], ["3", "Cy"]])
    prices = write_xlsx(folder / "prices.xlsx", [["code", "price"], ["3", "30"], ["9", "90"], ["2", "20"]])
    add_files(driver, [people, prices])
    choose_direction(driver, "Horizontally")
    # No column is shared, so nothing is preselected and the files would be placed by position.
    assert join_select(driver, 1).first_selected_option.text == "— none —"
    assert "No join selected" in page_text(driver)
    join_select(driver, 1).select_by_visible_text("id")
    join_select(driver, 2).select_by_visible_text("code")
    assert "Left join: all rows from file 1 are kept." in page_text(driver)
    choose_format(driver, "CSV")
    output = folder / "joined.csv"
    merge_and_save(driver, output)
    wait_for_saved_toast(driver, output.name)
    assert read_csv(output) == [["id", "name", "price"], ["1", "Ann", ""], ["2", "Bob", "20"], ["3", "Cy", "30"]]


def test_row_count_mismatch_by_position_is_shown_in_the_banner(app, driver):
    folder = app.home.files
    short = write_csv(folder / "short.csv", [["a"], ["1"], ["2"]])
    long = write_csv(folder / "long.csv", [["b"], ["1"], ["2"], ["3"]])
    add_files(driver, [short, long])
    choose_direction(driver, "Horizontally")
    merge_and_save(driver, folder / "never.csv")
    text = wait_for(lambda: error_banner(driver), 20, message="the error banner")
    assert text == (
        "Something went wrong\n"
        "Cannot merge side-by-side: file 1 has 2 rows but file 2 has 3 rows. "
        "All files must have the same number of rows for position-based merging.")
    assert not (folder / "never.csv").exists()
    page_screenshot(driver, "page_merge_error_banner_light")
    page_screenshot(driver, "page_merge_error_banner_dark", dark=True)


def test_cancel_in_the_save_dialog_writes_nothing_and_clears_the_banner(app, driver):
    folder = app.home.files
    short = write_csv(folder / "short.csv", [["a"], ["1"]])
    long = write_csv(folder / "long.csv", [["b"], ["1"], ["2"]])
    add_files(driver, [short, long])
    choose_direction(driver, "Horizontally")
    merge_and_save(driver, folder / "failed.csv")
    wait_for(lambda: error_banner(driver), 20, message="the error banner")
    press_merge_and_cancel(driver)
    assert error_banner(driver) is None
    assert sorted(p.name for p in folder.iterdir()) == ["long.csv", "short.csv"]
