"""The settings file on the real program: two programs running at once on one settings folder,
each saving what the other does not know of, and a settings file that is damaged."""
import json

import pytest
from selenium.webdriver.common.by import By

from conftest import DriverSession
from harness import wait_for
from merge_files import write_csv
from merge_page import add_files, button, error_banner, open_tab, page_text, preset_card, save_settings


def stored(home):
    return json.loads(home.settings_file.read_text()) if home.settings_file.exists() else None


def stored_names(home):
    return [preset["name"] for preset in (stored(home) or {}).get("presets", [])]


def theme(driver):
    return driver.execute_script("return document.documentElement.getAttribute('data-theme')")


def toggle_theme(driver, to_dark):
    label = "Switch to dark mode" if to_dark else "Switch to light mode"
    driver.find_element(By.CSS_SELECTOR, f"header button[aria-label='{label}']").click()


def card_names(driver):
    return [card.get_attribute("aria-label") for card in driver.find_elements(By.CSS_SELECTOR, "article[aria-label]")]


def two_files(home):
    folder = home.files
    return [write_csv(folder / "north.csv", [["id", "name"], ["1", "Ann"]]),
            write_csv(folder / "south.csv", [["id", "name"], ["2", "Bob"]])]


@pytest.fixture
def start_second(app, watchdog):
    """Starts a second program on the first one's settings folder, driven through a WebDriver
    session of its own, and answers its driver."""
    sessions = []

    def start():
        sessions.append(DriverSession(app.home, watchdog))
        driver = sessions[-1].driver
        wait_for(lambda: theme(driver) is not None, 10, message="the second program to read its settings")
        return driver

    yield start
    for session in sessions:
        session.close()


# A save once wrote the window's whole object: "Monthly" saved in one window was gone after the
# other toggled the theme (the file held {"darkMode": true}), and the theme was lost the other way.
@pytest.mark.parametrize("theme_first", [False, True], ids=["setting_then_theme", "theme_then_setting"])
def test_two_programs_keep_what_the_other_saved(app, driver, start_second, theme_first):
    add_files(driver, two_files(app.home))
    wait_for(lambda: theme(driver) == "light", 10, message="the first program to read its settings")
    other = start_second()

    def save_monthly():
        save_settings(driver, "Monthly")
        assert "Saved as Monthly" in page_text(driver)
        wait_for(lambda: "Monthly" in stored_names(app.home), 10, message="Monthly in the file")

    def toggle_in_other():
        toggle_theme(other, to_dark=True)
        wait_for(lambda: (stored(app.home) or {}).get("darkMode") is True, 10, message="darkMode in the file")

    for step in ((toggle_in_other, save_monthly) if theme_first else (save_monthly, toggle_in_other)):
        step()
    settings = stored(app.home)
    assert sorted(settings) == ["darkMode", "presets"], settings
    assert settings["darkMode"] is True
    assert stored_names(app.home) == ["Monthly"]
    assert settings["presets"][0]["fileOrder"] == ["north.csv", "south.csv"]
    # The other program lists the setting once its Apply view is shown.
    open_tab(other, "Apply")
    preset_card(other, "Monthly")


OLD_SETTING = {"name": "Old", "direction": "vertical", "keepUnmatched": True, "renameDuplicates": False,
               "skipDuplicateColumns": False, "format": "csv", "matchedColumnOrder": [], "fileColumns": [],
               "joinColumns": [], "fileOrder": ["north.csv"], "savedAt": "12/16/2025"}


@pytest.fixture
def one_saved_setting(app_home):
    app_home.settings_file.parent.mkdir(parents=True)
    app_home.settings_file.write_text(json.dumps({"presets": [OLD_SETTING]}))


def test_a_setting_deleted_in_one_program_stays_deleted_when_the_other_saves(one_saved_setting, app, driver,
                                                                             start_second):
    add_files(driver, two_files(app.home))
    # The first program lists Old before the other deletes it.
    open_tab(driver, "Apply")
    preset_card(driver, "Old")
    open_tab(driver, "Merge")
    other = start_second()
    open_tab(other, "Apply")
    card = preset_card(other, "Old")
    card.find_element(By.CSS_SELECTOR, "button[aria-expanded]").click()
    button(other, "Delete", within=card).click()
    wait_for(lambda: stored_names(app.home) == [], 10, message="the deletion in the file")

    # The first program's save must not bring it back.
    save_settings(driver, "Monthly")
    wait_for(lambda: "Monthly" in stored_names(app.home), 10, message="Monthly in the file")
    assert stored_names(app.home) == ["Monthly"]
    open_tab(driver, "Apply")
    wait_for(lambda: card_names(driver) == ["Monthly"], 10, message="the first program's list to follow the file")


@pytest.fixture
def damaged_settings(app_home):
    app_home.settings_file.parent.mkdir(parents=True)
    app_home.settings_file.write_text('{"darkMode": tru')


# A damaged file once made every change vanish: the theme and a new setting seemed to be kept, but
# nothing was written, at every start, until the user found and deleted the file.
def test_a_damaged_settings_file_is_kept_aside_told_once_and_saving_goes_on(damaged_settings, app, driver):
    folder = app.home.settings_file.parent
    banner = wait_for(lambda: error_banner(driver), 10, message="the banner")
    [kept] = folder.glob("vexmar-settings.damaged-*.json")
    assert kept.read_text() == '{"darkMode": tru'
    assert banner == (f"Something went wrong\nSettings file {app.home.settings_file} was damaged (it does not parse "
                      f"as JSON). It was kept as {kept.name} in the same folder; settings are saved anew from now on.")

    toggle_theme(driver, to_dark=True)
    wait_for(lambda: stored(app.home) == {"darkMode": True}, 10, message="the theme in a new file")
    add_files(driver, two_files(app.home))
    save_settings(driver, "Monthly")
    # The start's notice still stands in the banner, which is all save_settings waits for.
    wait_for(lambda: "Saved as Monthly" in page_text(driver), 10, message="the saved notice")
    wait_for(lambda: stored_names(app.home) == ["Monthly"], 10, message="the setting in the file")
    assert stored(app.home)["darkMode"] is True

    app.restart()
    wait_for(lambda: theme(app.driver) == "dark", 10, message="the kept theme after a restart")
    open_tab(app.driver, "Apply")
    preset_card(app.driver, "Monthly")
    open_tab(app.driver, "Merge")
    assert error_banner(app.driver) is None, "the user is told once"
    assert list(folder.glob("vexmar-settings.damaged-*.json")) == [kept]
