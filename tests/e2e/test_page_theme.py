"""The page shell on the real program: the colour theme kept in the settings store across a
reload and a restart, the settings button and tabs, and the layout at narrow window widths."""
import json

from selenium.webdriver.common.by import By

from harness import wait_for
from merge_files import write_csv
from merge_page import open_tab
from page_shell import add_files, page_screenshot


def theme(driver):
    return driver.execute_script("return document.documentElement.getAttribute('data-theme')")


def palette(driver, name):
    return driver.execute_script(f"return getComputedStyle(document.documentElement).getPropertyValue('{name}').trim()")


def theme_button(driver, label):
    return wait_for(lambda: driver.find_element(By.CSS_SELECTOR, f"header button[aria-label='{label}']"), 10,
                    message=f"the button {label!r}")


def wait_for_page(driver):
    wait_for(lambda: driver.execute_script(
        "return document.readyState === 'complete' && typeof window.__VEXMAR__ === 'object'"), 20, message="the page")


def stored_settings(app):
    return json.loads(app.home.settings_file.read_text()) if app.home.settings_file.exists() else None


def sample_files(folder):
    return [
        write_csv(folder / "north.csv", [["id", "name", "city"], ["1", "Ann", "Oslo"], ["2", "Bob", "Rome"]]),
        write_csv(folder / "south.csv", [["id", "name", "zone"], ["3", "Cy", "S"]]),
    ]


def test_theme_toggle_is_remembered_across_a_reload_and_a_restart(app, driver):
    wait_for(lambda: theme(driver) == "light", 10, message="the light theme read from a missing settings file")
    assert palette(driver, "--xl-bg") == "#eef2f6"
    add_files(driver, sample_files(app.home.files))
    page_screenshot(driver, "page_light")

    theme_button(driver, "Switch to dark mode").click()
    assert theme(driver) == "dark"
    assert palette(driver, "--xl-bg") == "#0d1118"
    wait_for(lambda: stored_settings(app) == {"darkMode": True}, 10, message="darkMode saved as true")
    page_screenshot(driver, "page_dark")

    driver.refresh()
    wait_for_page(driver)
    wait_for(lambda: theme(driver) == "dark", 10, message="the dark theme after a reload")
    theme_button(driver, "Switch to light mode")

    app.restart()
    wait_for(lambda: theme(app.driver) == "dark", 10, message="the dark theme after a restart")
    theme_button(app.driver, "Switch to light mode").click()
    assert theme(app.driver) == "light"
    wait_for(lambda: stored_settings(app) == {"darkMode": False}, 10, message="darkMode saved as false")


def test_settings_button_and_tabs(app, driver):
    merge_tab = driver.find_element(By.XPATH, "//button[@role='tab' and normalize-space(.)='Merge']")
    apply_tab = driver.find_element(By.XPATH, "//button[@role='tab' and normalize-space(.)='Apply']")
    settings = theme_button(driver, "Settings")
    assert settings.get_attribute("title") == "Settings"
    open_tab(driver, "Apply")
    settings.click()
    wait_for(lambda: settings.get_attribute("aria-pressed") == "true", 5, message="the settings view")
    assert [merge_tab.get_attribute("aria-selected"), apply_tab.get_attribute("aria-selected")] == ["false", "false"]
    assert driver.find_elements(By.XPATH, "//button[normalize-space(.)='Check for updates']")
    settings.click()
    wait_for(lambda: merge_tab.get_attribute("aria-selected") == "true", 5, message="the Merge view")


def layout(driver):
    return driver.execute_script(
        """
        const box = (sel) => { const r = document.querySelector(sel).getBoundingClientRect();
                               return {left: r.left, top: r.top, right: r.right, bottom: r.bottom}; };
        return {
          width: window.innerWidth,
          header: box('.app-header'),
          left: box('.main-column-left'),
          right: box('.main-column-right'),
          innerPadding: getComputedStyle(document.querySelector('.main-inner')).paddingLeft,
          headerPadding: getComputedStyle(document.querySelector('.app-header')).paddingLeft,
        };
        """
    )


def test_layout_follows_the_window_width(app, driver):
    folder = app.home.files
    many = [write_csv(folder / f"part{idx:02d}.csv", [["id", f"c{idx}"], [str(idx), "x"]]) for idx in range(14)]
    add_files(driver, many)

    driver.set_window_size(1200, 600)
    wait_for(lambda: layout(driver)["width"] == 1200, 10, message="a wide window")
    wide = layout(driver)
    assert wide["right"]["left"] > wide["left"]["right"], "two columns side by side"
    assert (wide["innerPadding"], wide["headerPadding"]) == ("18px", "20px")
    # The left column scrolls under the header while the right one stays 68 px from the top.
    driver.execute_script("window.scrollTo(0, 400)")
    scrolled = wait_for(lambda: (lambda l: l if l["left"]["top"] < wide["left"]["top"] - 300 else None)(layout(driver)), 5)
    assert scrolled["header"]["top"] == 0
    assert scrolled["right"]["top"] == 68

    driver.set_window_size(900, 600)
    wait_for(lambda: layout(driver)["width"] == 900, 10, message="a window 900 px wide")
    driver.execute_script("window.scrollTo(0, 0)")
    narrow = layout(driver)
    assert narrow["right"]["top"] >= narrow["left"]["bottom"], "the right column follows the left one"
    assert narrow["innerPadding"] == "18px"
    driver.execute_script("window.scrollTo(0, 300)")
    assert wait_for(lambda: layout(driver)["right"]["top"] <= narrow["right"]["top"] - 300 + 1, 5), \
        "the right column scrolls with the rest"
    page_screenshot(driver, "page_narrow_900")

    driver.set_window_size(600, 600)
    wait_for(lambda: layout(driver)["width"] == 600, 10, message="a window 600 px wide")
    small = layout(driver)
    assert (small["innerPadding"], small["headerPadding"]) == ("12px", "12px")
    driver.execute_script("window.scrollTo(0, 0)")
    page_screenshot(driver, "page_narrow_600")
