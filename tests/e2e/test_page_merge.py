"""Merge options and "Merge & Save" on the real program: files dropped for real, the native
save dialog answered by typing, and the file the back end wrote read back."""
import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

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
    set_option,
    wait_for_saved_toast,
)
from page_shell import chip_in_section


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
    chip_in_section(driver, 1, "zone").click()
    wait_for(lambda: included_chips(driver) == ["city", "id", "zone"], 5, message="zone to be included")


def included_chips(driver) -> list[str]:
    """The column card's chips shown as included, in the order shown."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('.column-analysis .column-chip[aria-pressed=\"true\"]'),"
        " (chip) => chip.innerText.replace('\u2713', '').trim());")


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


def month_inputs(folder):
    """Four months; only January has amount and region, February and March have a note."""
    return [
        write_csv(folder / "jan.csv", [["id", "name", "amount", "region"], ["1", "Ann", "10", "North"]]),
        write_csv(folder / "feb.csv", [["id", "name", "note"], ["2", "Bob", "late"]]),
        write_csv(folder / "mar.csv", [["id", "name", "note", "extra"], ["3", "Cy", "", "x"]]),
        write_csv(folder / "apr.csv", [["id", "name"], ["4", "Di"]]),
    ]


@pytest.mark.parametrize("keep_unmatched, select, header", [
    (True, [], ["id", "name", "amount", "region"]),
    (True, ["note"], ["id", "name", "amount", "region", "note"]),
    (False, [], ["id", "name", "amount", "region"]),
])
def test_stacking_writes_exactly_the_included_chips(app, driver, keep_unmatched, select, header):
    folder = app.home.files
    add_files(driver, month_inputs(folder))
    set_option(driver, "Keep unmatched columns", keep_unmatched)
    for column in select:
        chip_in_section(driver, 1, column).click()
    wait_for(lambda: included_chips(driver) == header, 5, message="the included chips")
    output = folder / "months.csv"
    merge_and_save(driver, output)
    wait_for_saved_toast(driver, output.name)
    written = read_csv(output)
    assert written[0] == included_chips(driver) == header
    assert [row[0] for row in written[1:]] == ["1", "2", "3", "4"]


def test_a_join_writes_exactly_the_included_chips(app, driver):
    folder = app.home.files
    first = write_csv(folder / "sales.csv", [["id", "name", "amount"], ["1", "Ann", "10"], ["2", "Bob", "20"]])
    second = write_csv(folder / "areas.csv", [["id", "name", "region"], ["2", "Robert", "South"], ["1", "Annie", "North"]])
    add_files(driver, [first, second])
    choose_direction(driver, "Horizontally")
    # Joined on the shared id, neither renaming nor skipping: the second name is not written.
    assert join_select(driver, 1).first_selected_option.text == "id"
    assert included_chips(driver) == ["id", "name", "amount", "region"]
    choose_format(driver, "CSV")
    output = folder / "joined.csv"
    merge_and_save(driver, output)
    wait_for_saved_toast(driver, output.name)
    written = read_csv(output)
    assert written == [["id", "name", "amount", "region"], ["1", "Ann", "10", "North"], ["2", "Bob", "20", "South"]]
    assert written[0] == included_chips(driver)


def test_a_join_on_a_key_of_another_name_writes_exactly_the_included_chips(app, driver):
    folder = app.home.files
    people = write_csv(folder / "people.csv", [["id", "name"], ["1", "Ann"], ["2", "Bob"]])
    orders = write_csv(folder / "orders.csv", [["customer_id", "total"], ["2", "20"], ["1", "10"]])
    add_files(driver, [people, orders])
    choose_direction(driver, "Horizontally")
    join_select(driver, 1).select_by_visible_text("id")
    join_select(driver, 2).select_by_visible_text("customer_id")
    # The second key only finds the rows: it is shown as the join column, not as written.
    wait_for(lambda: included_chips(driver) == ["id", "name", "total"], 5, message="the included chips")
    assert chip_in_section(driver, 1, "customer_id").get_attribute("title") == "Join column"
    choose_format(driver, "CSV")
    output = folder / "orders_joined.csv"
    merge_and_save(driver, output)
    wait_for_saved_toast(driver, output.name)
    page_screenshot(driver, "page_merge_join_key_of_another_name")
    written = read_csv(output)
    assert written == [["id", "name", "total"], ["1", "Ann", "10"], ["2", "Bob", "20"]]
    assert written[0] == included_chips(driver)


def test_a_failed_merge_brings_its_banner_into_the_window(app, driver):
    folder = app.home.files
    inputs = [write_csv(folder / f"part{n}.csv", [[f"c{n}"]] + [[str(r)] for r in range(n + 1)]) for n in range(3)]
    add_files(driver, inputs)
    choose_direction(driver, "Horizontally")
    size = driver.execute_script("return [window.innerWidth, window.innerHeight]")
    assert size == [1200, 600]
    merge_and_save(driver, folder / "never.csv")
    text = wait_for(lambda: error_banner(driver), 20, message="the error banner")
    assert text.startswith("Something went wrong\nCannot merge side-by-side: file 1 has 1 rows but file 2 has 2 rows.")
    box = wait_for(lambda: driver.execute_script(
        "const r = document.querySelector('.error-banner').getBoundingClientRect();"
        " return r.top >= 0 && r.bottom <= window.innerHeight ? [r.top, r.bottom] : null;"), 5,
        message="the banner inside the window")
    assert box[1] - box[0] > 30
    page_screenshot(driver, "page_merge_error_banner_in_view")


def test_typing_in_the_open_join_list_moves_the_highlight(app, driver):
    folder = app.home.files
    first = write_csv(folder / "east.csv", [["id", "name", "region"], ["1", "Ann", "E"]])
    second = write_csv(folder / "west.csv", [["id", "region"], ["1", "W"]])
    add_files(driver, [first, second])
    choose_direction(driver, "Horizontally")
    control = driver.find_element(By.CSS_SELECTOR, "select[aria-label='Join column of file 1']")
    select = Select(control)
    highlighted = "return document.getElementById(arguments[0].getAttribute('aria-activedescendant'))?.innerText"
    control.click()
    wait_for(lambda: control.get_attribute("aria-expanded") == "true", 5, message="the list to open")
    ActionChains(driver).send_keys("r").perform()
    wait_for(lambda: driver.execute_script(highlighted, control) == "region", 5, message="region to be highlighted")
    assert select.first_selected_option.text == "id"
    ActionChains(driver).send_keys(Keys.ENTER).perform()
    wait_for(lambda: select.first_selected_option.text == "region", 5, message="region to be taken")

    control.click()
    ActionChains(driver).send_keys("n").perform()
    wait_for(lambda: driver.execute_script(highlighted, control) == "name", 5, message="name to be highlighted")
    ActionChains(driver).send_keys(Keys.ESCAPE).perform()
    wait_for(lambda: control.get_attribute("aria-expanded") == "false", 5, message="the list to close")
    assert select.first_selected_option.text == "region"


def test_open_folder_that_cannot_be_shown_says_why_in_the_banner(app, driver):
    folder = app.home.files
    add_files(driver, [write_csv(folder / "one.csv", [["a"], ["1"]])])
    (folder / "out").mkdir()
    output = folder / "out" / "merged.csv"
    merge_and_save(driver, output)
    wait_for_saved_toast(driver, output.name)
    # The saved file's folder is gone and a file stands in its place: no file manager can show it.
    output.unlink()
    (folder / "out").rmdir()
    (folder / "out").write_text("not a folder")
    driver.find_element(By.XPATH, "//button[normalize-space(.)='Open folder']").click()
    wait_for(lambda: error_banner(driver), 10, message="the error banner")
    message = driver.find_element(By.CSS_SELECTOR, ".error-banner-message").get_attribute("textContent")
    assert message == "Could not open Explorer: Not a directory (os error 20)"
