"""Saved merge settings on the real program: saved into the real settings file, read back after
a reload, applied to files in another order with the result read from disk, edited, refused,
deleted, and a settings file that cannot be written."""
import json

import pytest
from selenium.webdriver.common.by import By

from harness import SAVE_DIALOG_TITLE, answer_file_dialog, wait_for
from merge_files import read_csv, write_csv, write_xlsx
from merge_page import (
    add_files,
    button,
    card_message,
    choose_direction,
    choose_format,
    drag_chip,
    error_banner,
    join_select,
    listed_files,
    matched_chip,
    matched_order,
    open_tab,
    page_screenshot,
    page_text,
    preset_card,
    remove_file,
    save_settings,
    set_option,
    wait_for_saved_toast,
)
from page_shell import chip_in_section


def stored_presets(app):
    return json.loads(app.home.settings_file.read_text()).get("presets")


def reload_page(driver):
    driver.refresh()
    wait_for(lambda: driver.execute_script(
        "return document.readyState === 'complete' && typeof window.__VEXMAR__ === 'object'"), 30,
        message="the page to load again")
    wait_for(lambda: driver.find_elements(By.XPATH, "//button[@role='tab' and normalize-space(.)='Apply']"), 10)


def card_apply(driver, name):
    button(driver, "Apply", within=preset_card(driver, name)).click()


def card_chips(card) -> list[str]:
    """An open card's saved column order, without the numbers before the names."""
    return card.parent.execute_script(
        "return Array.from(arguments[0].querySelectorAll('.preset-card-chip'), (chip) =>"
        " chip.textContent.slice(chip.querySelector('.preset-card-chip-number').textContent.length));", card)


def test_saved_setting_survives_a_reload_and_applies_to_files_in_another_order(app, driver):
    folder = app.home.files
    north = write_csv(folder / "North.csv", [["id", "name", "city"], ["1", "Ann", "Oslo"], ["2", "Bob", "Rome"]])
    south = write_xlsx(folder / "south.xlsx", [["city", "id", "name", "zone"], ["Lima", "3", "Cy", "S"]])
    add_files(driver, [north, south])
    wait_for(lambda: matched_order(driver) == ["id", "name", "city"], 10, message="the matched columns")
    drag_chip(driver, "city", onto="id")
    wait_for(lambda: matched_order(driver) == ["city", "id", "name"], 10, message="city to move first")
    matched_chip(driver, "name").click()
    choose_format(driver, "TSV")
    save_settings(driver, "Regional")
    assert "Saved as Regional" in page_text(driver)
    [saved] = stored_presets(app)
    assert saved["name"] == "Regional"
    assert saved["direction"] == "vertical"
    assert saved["format"] == "tsv"
    assert saved["matchedColumnOrder"] == ["city", "id"]
    assert saved["fileOrder"] == ["North.csv", "south.xlsx"]

    reload_page(driver)
    assert listed_files(driver) == []
    extra = write_csv(folder / "extra.csv", [["city", "id"], ["Kyiv", "4"]])
    # Other letter case, other order, one file more: the setting still fits.
    renamed = folder / "NORTH.CSV"
    (folder / "North.csv").rename(renamed)
    add_files(driver, [extra, south, renamed])
    open_tab(driver, "Apply")
    card = preset_card(driver, "Regional")
    assert "vertical · TSV · 2 cols · " in card.get_attribute("innerText")
    card_apply(driver, "Regional")
    output = folder / "applied.tsv"
    answer_file_dialog(output, SAVE_DIALOG_TITLE)
    wait_for_saved_toast(driver, output.name)

    # The files now stand in the saved order, the extra one last; the saved order is strict.
    assert listed_files(driver) == ["NORTH.CSV", "south.xlsx", "extra.csv"]
    assert read_csv(output, delimiter="\t") == [["city", "id"], ["Oslo", "1"], ["Rome", "2"], ["Lima", "3"], ["Kyiv", "4"]]
    # Apply keeps the Apply view.
    assert driver.find_element(By.XPATH, "//button[@role='tab' and normalize-space(.)='Apply']") \
        .get_attribute("aria-selected") == "true"
    page_screenshot(driver, "page_presets_apply_light")


def make_pair_setting(app, driver):
    """A side-by-side setting over people.csv and cities.csv, joined on id."""
    folder = app.home.files
    people = write_csv(folder / "people.csv", [["id", "name"], ["1", "Ann"], ["2", "Bob"]])
    cities = write_csv(folder / "cities.csv", [["id", "city"], ["2", "Rome"], ["1", "Oslo"]])
    add_files(driver, [people, cities])
    choose_direction(driver, "Horizontally")
    assert join_select(driver, 1).first_selected_option.text == "id"
    save_settings(driver, "Pair")
    return people, cities


def test_settings_that_do_not_fit_are_refused_on_their_card(app, driver):
    folder = app.home.files
    make_pair_setting(app, driver)
    open_tab(driver, "Apply")

    remove_file(driver, "cities.csv")
    card_apply(driver, "Pair")
    wait_for(lambda: card_message(preset_card(driver, "Pair")) == "Selected files do not match saved settings", 10)

    remove_file(driver, "people.csv")
    button(driver, "Edit", within=preset_card(driver, "Pair")).click()
    wait_for(lambda: card_message(preset_card(driver, "Pair")) == "No valid files loaded.", 10)

    # Same names, but the saved columns are gone from one of them.
    people = write_csv(folder / "people.csv", [["id", "name"], ["1", "Ann"]])
    cities = write_csv(folder / "cities.csv", [["id", "town"], ["1", "Oslo"]])
    add_files(driver, [people, cities])
    card_apply(driver, "Pair")
    wait_for(lambda: card_message(preset_card(driver, "Pair")) == "Columns do not match", 10)
    page_screenshot(driver, "page_presets_refused")
    # Nothing was merged and the page stayed as it was.
    assert sorted(p.name for p in folder.iterdir()) == ["cities.csv", "people.csv"]


def test_edit_takes_a_setting_over_in_the_merge_view(app, driver):
    make_pair_setting(app, driver)
    choose_direction(driver, "Vertically")
    remove_file(driver, "people.csv")
    people = write_csv(app.home.files / "people.csv", [["id", "name"], ["1", "Ann"], ["2", "Bob"]])
    add_files(driver, [people])
    assert listed_files(driver) == ["cities.csv", "people.csv"]
    open_tab(driver, "Apply")
    button(driver, "Edit", within=preset_card(driver, "Pair")).click()
    wait_for(lambda: driver.find_element(By.XPATH, "//button[@role='tab' and normalize-space(.)='Merge']")
             .get_attribute("aria-selected") == "true", 5, message="the Merge view")
    assert listed_files(driver) == ["people.csv", "cities.csv"]
    assert driver.find_element(By.XPATH, "//button[@role='radio' and contains(., 'Horizontally')]") \
        .get_attribute("aria-checked") == "true"
    assert join_select(driver, 1).first_selected_option.text == "id"
    assert join_select(driver, 2).first_selected_option.text == "id"
    choose_format(driver, "CSV")
    output = app.home.files / "edited.csv"
    button(driver, "Merge & Save").click()
    answer_file_dialog(output, SAVE_DIALOG_TITLE)
    wait_for_saved_toast(driver, output.name)
    assert read_csv(output) == [["id", "name", "city"], ["1", "Ann", "Oslo"], ["2", "Bob", "Rome"]]


def test_delete_removes_the_setting_from_the_page_and_the_file(app, driver):
    make_pair_setting(app, driver)
    save_settings_after_notice(driver, "Second")
    assert [p["name"] for p in stored_presets(app)] == ["Pair", "Second"]
    open_tab(driver, "Apply")
    card = preset_card(driver, "Pair")
    card.find_element(By.CSS_SELECTOR, "button[aria-expanded]").click()
    assert "Main file — people.csv" in card.get_attribute("innerText")
    assert "File 2 — cities.csv" in card.get_attribute("innerText")
    page_screenshot(driver, "page_presets_open_card_light")
    page_screenshot(driver, "page_presets_open_card_dark", dark=True)
    button(driver, "Delete", within=card).click()
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, "article[aria-label='Pair']"), 5,
             message="the card to go")
    wait_for(lambda: [p["name"] for p in stored_presets(app)] == ["Second"], 5, message="the file to be written")


def save_settings_after_notice(driver, name):
    """The "Saved as" notice stands in place of the button for 2.5 s."""
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".merge-settings-saved"), 5,
             message="the last notice to go")
    save_settings(driver, name)


def test_a_settings_file_that_cannot_be_written_is_reported(app, driver):
    # A folder where the file should be: every write of the store fails.
    app.home.settings_file.mkdir(parents=True)
    app.restart()
    driver = app.driver
    folder = app.home.files
    add_files(driver, [write_csv(folder / "a.csv", [["id"], ["1"]]), write_csv(folder / "b.csv", [["id"], ["2"]])])
    save_settings(driver, "Lost")
    text = wait_for(lambda: error_banner(driver), 10, message="the error banner")
    assert text.startswith("Something went wrong\n")
    assert len(text) > len("Something went wrong\n")
    assert "Saved as" not in page_text(driver)
    page_screenshot(driver, "page_presets_store_failure")
    # The page's list still holds the setting for this run.
    open_tab(driver, "Apply")
    preset_card(driver, "Lost")


@pytest.mark.parametrize("keep_unmatched, select", [(False, []), (True, ["note"])])
def test_an_applied_order_writes_exactly_its_numbered_chips(app, driver, keep_unmatched, select):
    folder = app.home.files
    # Only January has amount; only February has note.
    jan = write_csv(folder / "jan.csv", [["id", "name", "amount"], ["1", "Ann", "10"]])
    feb = write_csv(folder / "feb.csv", [["id", "name", "note"], ["2", "Bob", "late"]])
    add_files(driver, [jan, feb])
    wait_for(lambda: matched_order(driver) == ["id", "name", "amount"], 10, message="the matched columns")
    set_option(driver, "Keep unmatched columns", keep_unmatched)
    for column in select:
        chip_in_section(driver, 1, column).click()
    matched_chip(driver, "name").click()
    save_settings(driver, "Months")
    assert stored_presets(app)[0]["matchedColumnOrder"] == ["id", "amount"]

    open_tab(driver, "Apply")
    card = preset_card(driver, "Months")
    card.find_element(By.CSS_SELECTOR, "button[aria-expanded]").click()
    wait_for(lambda: card_chips(preset_card(driver, "Months")) == ["id", "amount"], 5, message="the card's chips")
    card_apply(driver, "Months")
    output = folder / "months.csv"
    answer_file_dialog(output, SAVE_DIALOG_TITLE)
    wait_for_saved_toast(driver, output.name)
    written = read_csv(output)
    assert written[0] == card_chips(preset_card(driver, "Months"))
    assert written == [["id", "amount"], ["1", "10"], ["2", ""]]
