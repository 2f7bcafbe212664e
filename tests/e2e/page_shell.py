"""What a person sees of the page's left column: the file rows and the column card. Each reader
answers plain data so tests compare whole values."""
from __future__ import annotations

import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

from harness import SCREENSHOT_DIR, drop_files, wait_for


def literal(text: str) -> str:
    """An XPath string literal for any text."""
    if "'" not in text:
        return f"'{text}'"
    return "concat(" + ", \"'\", ".join(f"'{part}'" for part in text.split("'")) + ")"


def button(driver, name: str):
    return wait_for(lambda: driver.find_element(By.XPATH, f"//button[normalize-space(.)={literal(name)}]"), 10,
                    message=f"the button {name!r}")


def listed_files(driver) -> list[str]:
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('ul.file-list .file-name'), (el) => el.innerText);")


def add_files(driver, paths) -> None:
    """Drops the files on the window and waits until each has its row."""
    before = len(listed_files(driver))
    drop_files(paths)
    wait_for(lambda: len(listed_files(driver)) == before + len(paths), 20, message="the dropped files to be listed")


def matched_chip(driver, column: str):
    return driver.find_element(
        By.XPATH, f"//button[contains(@class,'vertical-chip') and normalize-space(.)={literal(column)}]")


def matched_order(driver) -> list[str]:
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('button.vertical-chip'), (chip) => chip.innerText);")


def drag_chip(driver, column: str, onto: str) -> None:
    """Presses a matched chip, moves well past the click threshold and releases it on another."""
    source, target = matched_chip(driver, column), matched_chip(driver, onto)
    ActionChains(driver, duration=50).click_and_hold(source).move_by_offset(0, 8).move_to_element(target) \
        .pause(0.1).release().perform()


def file_rows(driver) -> list[dict]:
    """Each row of the file list: name, badge, the size line or the error, and whether it is red."""
    return driver.execute_script(
        """
        return Array.from(document.querySelectorAll('ul.file-list > li')).map((row) => ({
          name: row.querySelector('.file-name').innerText,
          badge: row.querySelector('.file-badge').innerText,
          detail: (row.querySelector('.file-size') || row.querySelector('.file-error')).innerText,
          failed: row.classList.contains('is-failed'),
          background: getComputedStyle(row).backgroundColor,
        }));
        """
    )


def row_names(driver) -> list[str]:
    return [row["name"] for row in file_rows(driver)]


def row_element(driver, name: str):
    return driver.find_element(
        By.XPATH, f"//ul[contains(@class,'file-list')]/li[.//div[contains(@class,'file-name') and normalize-space(.)={literal(name)}]]")


def drag_row(driver, name: str, onto: str | None = None, then_offset: tuple[int, int] | None = None) -> None:
    """Presses a row's grip, moves over another row (and optionally further), and releases."""
    grip = row_element(driver, name).find_element(By.CSS_SELECTOR, ".file-grip")
    chain = ActionChains(driver, duration=50).click_and_hold(grip).move_by_offset(0, 3)
    if onto is not None:
        chain = chain.move_to_element(row_element(driver, onto))
    if then_offset is not None:
        chain = chain.move_by_offset(*then_offset)
    chain.pause(0.1).release().perform()


def section_headers(driver) -> list[str]:
    """Each section's header line, its words joined by single spaces."""
    return [" ".join(el.get_attribute("innerText").split())
            for el in driver.find_elements(By.CSS_SELECTOR, ".column-analysis .column-section-header")]


def chips(driver, section: int) -> list[dict]:
    """The chips of one section of the column card: text, tooltip and look."""
    return driver.execute_script(
        r"""
        const section = document.querySelectorAll('.column-analysis .column-section')[arguments[0]];
        return Array.from(section.querySelectorAll('.column-chip')).map((chip) => ({
          text: chip.innerText.split(/\s+/).filter(Boolean).join(' '),
          title: chip.getAttribute('title'),
          look: Array.from(chip.classList).filter((c) => c.startsWith('is-') && c !== 'is-pressed').join(' '),
        }));
        """,
        section,
    )


def chip_in_section(driver, section: int, text: str):
    sections = driver.find_elements(By.CSS_SELECTOR, ".column-analysis .column-section")
    # By the whole class name: the chips' container is "column-chips".
    return sections[section].find_element(
        By.XPATH, f".//*[contains(concat(' ', @class, ' '), ' column-chip ') and normalize-space(.)={literal(text)}]")


def section_button(driver, section: int, name: str):
    sections = driver.find_elements(By.CSS_SELECTOR, ".column-analysis .column-section")
    return sections[section].find_element(By.XPATH, f".//button[normalize-space(.)={literal(name)}]")


def page_screenshot(driver, name: str):
    """The page as the web view renders it, saved beside the harness's screenshots.
    (A capture of the X screen can lag behind WebKit's compositor.)"""
    SCREENSHOT_DIR.mkdir(parents=True, exist_ok=True)
    target = SCREENSHOT_DIR / f"{name}.png"
    # Let the web view paint what the last steps changed before it is captured.
    driver.execute_async_script("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")
    time.sleep(0.5)
    driver.get_screenshot_as_file(str(target))
    return target
