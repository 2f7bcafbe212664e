"""The column card on the real program: matched and unmatched columns of dropped files,
exclusions, the unmatched selection, chips dragged into a new order, and the side-by-side form."""
import time

from selenium.webdriver.common.action_chains import ActionChains

from harness import wait_for
from merge_files import write_csv
from merge_page import choose_direction, set_option
from page_shell import (
    add_files,
    chip_in_section,
    chips,
    drag_chip,
    matched_chip,
    matched_order,
    page_screenshot,
    row_element,
    section_button,
    section_headers,
)


def two_files(folder):
    first = write_csv(folder / "staff.csv", [["id", "name", "city"], ["1", "Ann", "Oslo"]])
    second = write_csv(folder / "contacts.csv", [["id", "email", "phone"], ["1", "a@x", "555"]])
    return first, second


def test_vertical_view_matches_the_first_files_columns(app, driver):
    add_files(driver, two_files(app.home.files))
    assert section_headers(driver) == ["Matched columns 3", "Unmatched columns 2 All None"]
    assert chips(driver, 0) == [
        {"text": "id", "title": "Click to exclude · drag to reorder", "look": "is-included"},
        {"text": "name", "title": "Click to exclude · drag to reorder", "look": "is-included"},
        {"text": "city", "title": "Click to exclude · drag to reorder", "look": "is-included"},
    ]
    assert chips(driver, 1) == [
        {"text": "email", "title": "Click to include", "look": "is-unmatched"},
        {"text": "phone", "title": "Click to include", "look": "is-unmatched"},
    ]


def test_exclusions_and_the_unmatched_selection(app, driver):
    add_files(driver, two_files(app.home.files))

    matched_chip(driver, "name").click()
    wait_for(lambda: chips(driver, 0)[1]["look"] == "is-excluded-quiet", 5, message="name to be excluded")
    assert chips(driver, 0)[1]["title"] == "Click to include · drag to reorder"
    assert section_headers(driver)[0] == "Matched columns 3 Reset"
    matched_chip(driver, "name").click()
    wait_for(lambda: chips(driver, 0)[1]["look"] == "is-included", 5, message="name to be included again")
    assert section_headers(driver)[0] == "Matched columns 3"

    matched_chip(driver, "city").click()
    section_button(driver, 0, "Reset").click()
    wait_for(lambda: all(chip["look"] == "is-included" for chip in chips(driver, 0)), 5, message="the reset")

    chip_in_section(driver, 1, "phone").click()
    wait_for(lambda: chips(driver, 1)[1]["look"] == "is-selected", 5, message="phone to be selected")
    assert chips(driver, 1)[1] == {"text": "✓phone", "title": "Click to exclude", "look": "is-selected"}
    hint = driver.find_element("css selector", ".column-hint").get_attribute("innerText")
    assert hint == "1 of 2 unmatched columns will be included"
    section_button(driver, 1, "All").click()
    wait_for(lambda: driver.find_element("css selector", ".column-hint").get_attribute("innerText") == "2 of 2 unmatched columns will be included", 5)
    section_button(driver, 1, "None").click()
    wait_for(lambda: not driver.find_elements("css selector", ".column-hint"), 5, message="the hint to go")

    # Keep unmatched columns off hides the section; the selection comes back with it.
    chip_in_section(driver, 1, "email").click()
    set_option(driver, "Keep unmatched columns", False)
    wait_for(lambda: len(section_headers(driver)) == 1, 5, message="the unmatched section to go")
    set_option(driver, "Keep unmatched columns", True)
    wait_for(lambda: driver.find_elements("css selector", ".column-hint"), 5, message="the selection to return")
    assert driver.find_element("css selector", ".column-hint").get_attribute("innerText") == "1 of 2 unmatched columns will be included"
    page_screenshot(driver, "page_columns_vertical")


def test_matched_chips_are_reordered_by_dragging(app, driver):
    folder = app.home.files
    first = write_csv(folder / "a.csv", [["A", "B", "C", "D"], ["1", "2", "3", "4"]])
    add_files(driver, [first])
    wait_for(lambda: matched_order(driver) == ["A", "B", "C", "D"], 5)

    drag_chip(driver, "B", onto="D")
    wait_for(lambda: matched_order(driver) == ["A", "C", "D", "B"], 5, message="B after D")
    drag_chip(driver, "B", onto="A")
    wait_for(lambda: matched_order(driver) == ["B", "A", "C", "D"], 5, message="B before A")
    # A drag never toggles.
    assert all(chip["look"] == "is-included" for chip in chips(driver, 0))

    # The marker stands before the target while the chip is held over it.
    hold = ActionChains(driver, duration=50).click_and_hold(matched_chip(driver, "D")).move_by_offset(0, 8)
    hold.move_to_element(matched_chip(driver, "A")).pause(0.1).perform()
    marker_next = driver.execute_script(
        "const m = document.querySelector('.vertical-marker'); return m && m.nextElementSibling.innerText;")
    pressed = driver.execute_script("return document.querySelector('.vertical-chip.is-pressed').innerText")
    ActionChains(driver).release().perform()
    assert (marker_next, pressed) == ("A", "D")
    wait_for(lambda: matched_order(driver) == ["B", "D", "A", "C"], 5, message="D before A")

    # A press with a tiny move is a click: it toggles and keeps the order.
    ActionChains(driver, duration=50).click_and_hold(matched_chip(driver, "C")).move_by_offset(2, 2).release().perform()
    wait_for(lambda: chips(driver, 0)[3]["look"] == "is-excluded-quiet", 5, message="C to be excluded")
    assert matched_order(driver) == ["B", "D", "A", "C"]

    # The order survives another file, and follows a new first file.
    second = write_csv(folder / "b.csv", [["A", "Z"], ["1", "2"]])
    add_files(driver, [second])
    assert matched_order(driver) == ["B", "D", "A", "C"]
    third = write_csv(folder / "c.csv", [["D", "A", "E"], ["1", "2", "3"]])
    add_files(driver, [third])
    grip = row_element(driver, "c.csv").find_element("css selector", ".file-grip")
    ActionChains(driver, duration=50).click_and_hold(grip).move_to_element(row_element(driver, "a.csv")).pause(0.1) \
        .release().perform()
    wait_for(lambda: matched_order(driver) == ["D", "A", "E"], 5, message="the order of the new first file")


def test_side_by_side_view(app, driver):
    folder = app.home.files
    broken = folder / "broken.xlsx"
    broken.write_bytes(b"not a workbook")
    files = [
        broken,
        write_csv(folder / "people.csv", [["id", "name"], ["1", "Ann"]]),
        write_csv(folder / "towns.csv", [["id", "city"], ["1", "Oslo"], ["2", "Rome"]]),
        write_csv(folder / "zips.csv", [["city", "zip"], ["Oslo", "0150"]]),
    ]
    add_files(driver, files)
    choose_direction(driver, "Horizontally")
    wait_for(lambda: len(section_headers(driver)) == 3, 5, message="one section per readable file")
    assert section_headers(driver) == [
        "people.csv 1 rows Select all Deselect all",
        "towns.csv 2 rows Select all Deselect all",
        "zips.csv 1 rows Select all Deselect all",
    ]

    chip_in_section(driver, 0, "name").click()
    wait_for(lambda: chips(driver, 0)[1] == {"text": "name", "title": "Click to include", "look": "is-excluded"}, 5)
    assert section_headers(driver)[0].endswith("Select all Deselect all Reset all")
    assert "Reset all" not in section_headers(driver)[1]

    # The second shown file is the third listed; only its own columns go.
    section_button(driver, 1, "Deselect all").click()
    wait_for(lambda: [chip["look"] for chip in chips(driver, 1)] == ["is-excluded", "is-excluded"], 5)
    assert [chip["look"] for chip in chips(driver, 2)] == ["is-included", "is-included"]
    section_button(driver, 1, "Select all").click()
    wait_for(lambda: [chip["look"] for chip in chips(driver, 1)] == ["is-included", "is-included"], 5)

    set_option(driver, "Do not add duplicate columns", True)
    wait_for(lambda: chips(driver, 1)[0]["title"] == "Skipped (duplicate)", 5, message="towns' id to be a duplicate")
    assert chips(driver, 2)[0] == {"text": "city", "title": "Skipped (duplicate)", "look": "is-duplicate"}
    chip_in_section(driver, 1, "id").click()
    time.sleep(0.3)
    assert chips(driver, 1)[0]["look"] == "is-duplicate"
    page_screenshot(driver, "page_columns_horizontal")

    # Excluded in the first file, id is towns' own again.
    chip_in_section(driver, 0, "id").click()
    wait_for(lambda: chips(driver, 1)[0] == {"text": "id", "title": "Click to exclude", "look": "is-included"}, 5)

    section_button(driver, 0, "Reset all").click()
    wait_for(lambda: "Reset all" not in section_headers(driver)[0], 5, message="every exclusion to be cleared")
    # Exclusions made here show in the vertical form too.
    chip_in_section(driver, 2, "zip").click()
    choose_direction(driver, "Vertically")
    wait_for(lambda: any(chip["text"] == "zip" and chip["look"] == "is-excluded-quiet" for chip in chips(driver, 1)), 5)
