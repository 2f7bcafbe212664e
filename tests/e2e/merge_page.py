"""What a person does on the page's merge side: add files, set options, drag chips, merge and
save, save and apply settings. Each helper waits for the page to show the result of its step."""
from __future__ import annotations

import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from harness import SCREENSHOT_DIR, SAVE_DIALOG_TITLE, answer_file_dialog, cancel_file_dialog, drop_files, wait_for


def _literal(text: str) -> str:
    """An XPath string literal for any text."""
    if "'" not in text:
        return f"'{text}'"
    return "concat(" + ", \"'\", ".join(f"'{part}'" for part in text.split("'")) + ")"


def button(driver, name: str, within=None):
    scope = within or driver
    return wait_for(lambda: scope.find_element(By.XPATH, f".//button[normalize-space(.)={_literal(name)}]"), 10,
                    message=f"the button {name!r}")


def click_in_view(driver, element) -> None:
    """Scrolls the element to the middle of the window first, as a person would: a banner that
    came into view may have scrolled it under the sticky header."""
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
    element.click()


def listed_files(driver) -> list[str]:
    return [el.get_attribute("textContent") for el in driver.find_elements(By.CSS_SELECTOR, "ul.file-list .file-name")]


def add_files(driver, paths) -> None:
    before = len(listed_files(driver))
    drop_files(paths)
    wait_for(lambda: len(listed_files(driver)) == before + len(paths), 20, message="the dropped files to be listed")


def remove_file(driver, filename: str) -> None:
    before = len(listed_files(driver))
    row = driver.find_element(
        By.XPATH, f"//ul[contains(@class,'file-list')]/li[.//*[contains(@class,'file-name') and normalize-space(.)={_literal(filename)}]]")
    click_in_view(driver, row.find_element(By.CSS_SELECTOR, "button[aria-label='Remove file']"))
    wait_for(lambda: len(listed_files(driver)) == before - 1, 5, message=f"{filename} to be removed")


def matched_chip(driver, column: str):
    return driver.find_element(
        By.XPATH, f"//button[contains(@class,'vertical-chip') and normalize-space(.)={_literal(column)}]")


def matched_order(driver) -> list[str]:
    section = driver.find_element(By.XPATH, "//*[starts-with(normalize-space(.),'Matched columns')]/..")
    return [chip.get_attribute("textContent") for chip in section.find_elements(By.CSS_SELECTOR, "button.vertical-chip")]


def drag_chip(driver, column: str, onto: str) -> None:
    """Presses a matched chip, moves well past the click threshold and releases it on another."""
    source, target = matched_chip(driver, column), matched_chip(driver, onto)
    ActionChains(driver, duration=50).click_and_hold(source).move_by_offset(0, 8).move_by_offset(0, -8) \
        .move_to_element(target).pause(0.1).release().perform()


def choose_direction(driver, label: str) -> None:
    option = driver.find_element(By.XPATH, f"//button[@role='radio' and contains(normalize-space(.), {_literal(label)})]")
    option.click()
    wait_for(lambda: option.get_attribute("aria-checked") == "true", 5, message=f"{label} to be chosen")


def set_option(driver, label: str, on: bool) -> None:
    box = driver.find_element(By.XPATH, f"//button[@role='checkbox' and contains(normalize-space(.), {_literal(label)})]")
    if (box.get_attribute("aria-checked") == "true") != on:
        box.click()
    wait_for(lambda: (box.get_attribute("aria-checked") == "true") == on, 5, message=f"{label} to be {on}")


def join_select(driver, file_number: int) -> Select:
    return Select(driver.find_element(By.CSS_SELECTOR, f"select[aria-label='Join column of file {file_number}']"))


def choose_format(driver, label: str) -> None:
    choice = driver.find_element(By.XPATH, f"//button[contains(@class,'save-as-format') and normalize-space(.)={_literal(label)}]")
    choice.click()
    wait_for(lambda: choice.get_attribute("aria-pressed") == "true", 5, message=f"{label} to be chosen")


def chosen_format(driver) -> str:
    return driver.find_element(By.CSS_SELECTOR, "button.save-as-format[aria-pressed='true']").text


def page_text(driver) -> str:
    """The page's rendered text, clipped and faded elements included."""
    return driver.execute_script("return document.body.innerText")


def error_banner(driver) -> str | None:
    return driver.execute_script("const b = document.querySelector('.error-banner'); return b ? b.innerText : null;")


def wait_for_saved_toast(driver, filename: str) -> None:
    """Waits for the saved notice naming the file; a banner in its place fails with its text."""

    def outcome():
        body = page_text(driver)
        if "File saved" in body and filename in body:
            return "saved"
        return error_banner(driver)

    try:
        result = wait_for(outcome, 30, message=f"the saved notice for {filename}")
    except AssertionError:
        page_screenshot(driver, f"no_saved_notice_{filename}")
        raise
    assert result == "saved", result


def merge_and_save(driver, output) -> None:
    """Presses "Merge & Save", answers the save dialog with the path and waits for the file."""
    button(driver, "Merge & Save").click()
    answer_file_dialog(output, SAVE_DIALOG_TITLE)
    wait_for(lambda: not driver.find_elements(By.XPATH, "//button[normalize-space(.)='Merging...']"), 60,
             message="the merge to finish")


def press_merge_and_cancel(driver) -> None:
    button(driver, "Merge & Save").click()
    cancel_file_dialog(SAVE_DIALOG_TITLE)
    wait_for(lambda: button(driver, "Merge & Save").is_enabled(), 10, message="the merge button to come back")


def open_tab(driver, name: str) -> None:
    tab = driver.find_element(By.XPATH, f"//button[@role='tab' and normalize-space(.)={_literal(name)}]")
    click_in_view(driver, tab)
    wait_for(lambda: tab.get_attribute("aria-selected") == "true", 5, message=f"the {name} tab")


def save_settings(driver, name: str) -> None:
    button(driver, "Save settings").click()
    field = wait_for(lambda: driver.find_element(By.CSS_SELECTOR, "input[aria-label='Settings name']"), 5)
    field.send_keys(name)
    field.send_keys(Keys.ENTER)
    try:
        wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".merge-settings-saved") or error_banner(driver), 10,
                 message="the save to be confirmed or refused")
    except AssertionError:
        page_screenshot(driver, f"save_settings_{name}")
        raise


def preset_card(driver, name: str):
    return wait_for(lambda: driver.find_element(By.CSS_SELECTOR, f"article[aria-label={_css_string(name)}]"), 10,
                    message=f"the card of {name!r}")


def card_message(card) -> str | None:
    messages = card.find_elements(By.CSS_SELECTOR, ".preset-card-message")
    return messages[0].get_attribute("innerText") if messages else None


def _css_string(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def page_screenshot(driver, name: str, dark: bool = False):
    """The page as the web view renders it now (an X capture can lag behind after a drop), in
    the light or dark theme, saved as SCREENSHOT_DIR/<name>.png."""
    toggle = driver.find_element(By.CSS_SELECTOR, "button[aria-label^='Switch to']")
    if (toggle.get_attribute("aria-label") == "Switch to light mode") != dark:
        toggle.click()
        wait_for(lambda: driver.execute_script("return document.documentElement.dataset.theme")
                 == ("dark" if dark else "light"), 5, message="the theme to switch")
    time.sleep(0.4)  # transitions
    SCREENSHOT_DIR.mkdir(parents=True, exist_ok=True)
    target = SCREENSHOT_DIR / f"{name}.png"
    driver.get_screenshot_as_file(str(target))
    return target
