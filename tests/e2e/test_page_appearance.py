"""What a person sees of the page in both themes, measured on the real program: the join drop-down
and its open list in the page's colours, the "Saved as" notice with a long name, column names
too long for any window, and the contrast of the text on buttons and notices."""
import subprocess

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from harness import SAVE_DIALOG_TITLE, app_window, cancel_file_dialog, screenshot, wait_for, window_geometry, xdotool
from merge_files import write_csv
from merge_page import (
    add_files,
    button,
    card_message,
    choose_direction,
    error_banner,
    join_select,
    merge_and_save,
    open_tab,
    page_screenshot,
    preset_card,
    remove_file,
    save_settings,
)

THEMES = ["light", "dark"]

# Computed colours and the WCAG contrast of a text against what lies under it (backgrounds with
# transparency laid over one another up to the first opaque one).
COLOUR_SCRIPT = r"""
window.__contrast = (() => {
  const parse = (text) => {
    const m = text.match(/rgba?\(([^)]+)\)/);
    if (!m) return null;
    const p = m[1].split(/[ ,\/]+/).filter(Boolean).map(Number);
    return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
  };
  const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat([1]);
  const background = (el) => {
    const layers = [];
    for (let node = el; node; node = node.parentElement) {
      const colour = parse(getComputedStyle(node).backgroundColor);
      if (colour && colour[3] > 0) {
        layers.push(colour);
        if (colour[3] >= 1) break;
      }
    }
    return layers.reduceRight((under, layer) => over(layer, under), [255, 255, 255, 1]);
  };
  const luminance = (c) => {
    const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
  };
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const paletteColour = (name) => {
    const probe = document.createElement('span');
    probe.style.color = `var(${name})`;
    document.body.appendChild(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  };
  return { parse, background, ratio, paletteColour };
})();
"""

# Every piece of text inside the matched elements: who holds it, its text, and its contrast.
TEXTS_SCRIPT = r"""
const { parse, background, ratio, paletteColour } = window.__contrast;
const subtle = paletteColour('--xl-text-subtle');
const found = [];
for (const root of document.querySelectorAll(arguments[0])) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const holder = node.parentElement;
    if (!node.textContent.trim() || holder.closest('[aria-hidden="true"]')) continue;
    const style = getComputedStyle(holder);
    const under = background(holder);
    const colour = parse(style.color);
    const seen = [0, 1, 2].map((i) => colour[i] * colour[3] + under[i] * (1 - colour[3]));
    found.push({
      element: (root.className || root.tagName).toString(),
      text: node.textContent.trim().slice(0, 40),
      ratio: Math.round(ratio(seen, under) * 100) / 100,
      hint_tone: style.color === subtle,
    });
  }
}
return found;
"""

BUTTONS_AND_NOTICES = ("button, [role=status], .merge-settings-saved, .error-banner, .saved-toast-card, "
                       ".preset-card-message, .update-status")


def set_theme(driver, theme):
    """Switches the theme with the header's button, transitions off so that colours are final."""
    driver.execute_script(
        """
        if (!document.getElementById('no-transitions')) {
          const style = document.createElement('style');
          style.id = 'no-transitions';
          style.textContent = '*, *::before, *::after { transition: none !important; }';
          document.head.appendChild(style);
        }
        """
    )
    toggle = driver.find_element(By.CSS_SELECTOR, "header button[aria-label^='Switch to']")
    if toggle.get_attribute("aria-label") == f"Switch to {theme} mode":
        toggle.click()
    wait_for(lambda: driver.execute_script("return document.documentElement.dataset.theme") == theme, 5,
             message=f"the {theme} theme")
    driver.execute_script(COLOUR_SCRIPT)


def palette(driver, name):
    return driver.execute_script("return window.__contrast.paletteColour(arguments[0])", name)


def computed(driver, element, *properties):
    return driver.execute_script(
        "const s = getComputedStyle(arguments[0]); return arguments[1].map((p) => s.getPropertyValue(p));",
        element, list(properties))


def box(driver, element):
    return driver.execute_script(
        "const r = arguments[0].getBoundingClientRect();"
        "return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height};",
        element)


def screen_colour(path, x, y, size=4):
    """Mean colour (r, g, b) of a small square of a screenshot."""
    out = subprocess.run(
        ["convert", str(path), "-crop", f"{size}x{size}+{int(x)}+{int(y)}", "+repage", "-scale", "1x1!",
         "-format", "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]", "info:"],
        capture_output=True, text=True, check=True, timeout=30).stdout
    return tuple(int(v) for v in out.split(","))


def rgb(css):
    return tuple(int(v) for v in css[css.index("(") + 1:css.index(")")].split(",")[:3])


def press_on_page(driver, element):
    """A real mouse press and release on the middle of an element, through the X server."""
    r = box(driver, element)
    xdotool("mousemove", "--window", str(app_window()), str(int(r["left"] + r["width"] / 2)),
            str(int(r["top"] + r["height"] / 2)))
    xdotool("click", "1")


def page_width_overflow(driver):
    """How far the page reaches past the window sideways (0 when it fits)."""
    return driver.execute_script(
        "return Math.max(document.documentElement.scrollWidth, document.body.scrollWidth) - window.innerWidth;")


def two_files(folder):
    return [
        write_csv(folder / "people.csv", [["id", "name"], ["1", "Ann"], ["2", "Bob"]]),
        write_csv(folder / "cities.csv", [["id", "city"], ["1", "Oslo"], ["2", "Rome"]]),
    ]


@pytest.mark.parametrize("theme", THEMES)
def test_join_drop_down_and_its_open_list_follow_the_theme(app, driver, theme):
    add_files(driver, two_files(app.home.files))
    choose_direction(driver, "Horizontally")
    set_theme(driver, theme)
    select = driver.find_element(By.CSS_SELECTOR, "select[aria-label='Join column of file 1']")

    color, background, border, appearance, size = computed(
        driver, select, "color", "background-color", "border-top-color", "appearance", "font-size")
    assert (color, background, border) == (palette(driver, "--xl-text"), palette(driver, "--xl-bg"),
                                           palette(driver, "--xl-border"))
    assert (appearance, size) == ("none", "11px")
    assert computed(driver, driver.find_element(By.TAG_NAME, "html"), "color-scheme") == [theme]

    # A real press opens the page's list, never the toolkit's (a window of its own above the page).
    press_on_page(driver, select)
    listbox = wait_for(lambda: driver.find_element(By.CSS_SELECTOR, "[role=listbox][aria-label='Join column of file 1']"),
                       5, message="the open list")
    assert computed(driver, select, "border-top-color") == [palette(driver, "--xl-green")]
    assert [o.get_attribute("textContent") for o in listbox.find_elements(By.CSS_SELECTOR, "[role=option]")] == ["— none —", "id", "name"]
    list_box = box(driver, listbox)
    list_colour, list_text = computed(driver, listbox, "background-color", "color")
    assert (list_colour, list_text) == (palette(driver, "--xl-white"), palette(driver, "--xl-text"))
    page_screenshot(driver, f"page_join_list_{theme}", dark=theme == "dark")
    wx, wy, _, _ = window_geometry(app_window())
    # Inside the list, right of the entries' text, the screen shows the list's own colour: no list
    # of the toolkit's (a window of its own) lies above it. The X screen can lag behind the web
    # view's drawing, so it is read until it has caught up.
    expected = rgb(list_colour)

    def screen_shows_the_list():
        seen = screen_colour(screenshot(f"page_join_list_screen_{theme}"),
                             wx + list_box["right"] - 14, wy + list_box["bottom"] - 14)
        return max(abs(a - b) for a, b in zip(seen, expected)) <= 12

    wait_for(screen_shows_the_list, 10, interval=0.5, message=f"the screen to show the list in {list_colour}")

    # Choosing in the list sets the join column; the keyboard opens, moves and closes it too.
    press_on_page(driver, listbox.find_elements(By.CSS_SELECTOR, "[role=option]")[2])
    wait_for(lambda: join_select(driver, 1).first_selected_option.get_attribute("value") == "name", 5,
             message="name to be chosen")
    assert not driver.find_elements(By.CSS_SELECTOR, "[role=listbox]")
    xdotool("key", "space")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "[role=listbox]"), 5, message="the list to open")
    xdotool("key", "Up", "Up", "Return")
    wait_for(lambda: join_select(driver, 1).first_selected_option.get_attribute("value") == "", 5,
             message="— none — to be chosen")
    assert not driver.find_elements(By.CSS_SELECTOR, "[role=listbox]")
    # Arrow keys on the closed drop-down step its value, as the toolkit's does.
    xdotool("key", "Down")
    wait_for(lambda: join_select(driver, 1).first_selected_option.get_attribute("value") == "id", 5,
             message="id to be chosen")
    assert not driver.find_elements(By.CSS_SELECTOR, "[role=listbox]")


@pytest.mark.parametrize("theme", THEMES)
def test_saved_as_notice_keeps_its_tick_and_cuts_a_long_name(app, driver, theme):
    add_files(driver, two_files(app.home.files))
    set_theme(driver, theme)
    name = "Quarterly regional figures for the northern offices, " * 6
    save_settings(driver, name)
    notice = driver.find_element(By.CSS_SELECTOR, ".merge-settings-saved")
    tick = notice.find_element(By.TAG_NAME, "svg")
    label = notice.find_element(By.TAG_NAME, "span")
    tick_box, notice_box = box(driver, tick), box(driver, notice)
    panel_box = box(driver, driver.find_element(By.CSS_SELECTOR, ".merge-settings-panel"))
    cut = driver.execute_script("return arguments[0].scrollWidth > arguments[0].clientWidth", label)
    page_screenshot(driver, f"page_saved_as_long_name_{theme}", dark=theme == "dark")
    assert (tick_box["width"], tick_box["height"]) == (12, 12)
    assert computed(driver, label, "text-overflow") == ["ellipsis"]
    assert cut, "the long name is cut"
    assert notice_box["right"] <= panel_box["right"]
    assert page_width_overflow(driver) <= 0


def long_name(word, length=3000):
    return (word * (length // len(word) + 1))[:length]


def chip_report(driver):
    """Each chip of the column card and the saved-setting cards: width, the card's width, and the
    tooltip of its cut name, if any."""
    return driver.execute_script(
        """
        return Array.from(document.querySelectorAll('.column-chip, .preset-card-chip')).map((chip) => {
          const card = chip.closest('.column-analysis, .preset-card');
          const label = chip.querySelector('.cut-label');
          return {width: chip.getBoundingClientRect().width, card: card.getBoundingClientRect().width,
                  text: chip.innerText, tooltip: label && label.getAttribute('title')};
        });
        """)


def assert_chips_fit(driver, names_and_hints):
    # A cut name's tooltip is written when the page measures its labels, before the frame that
    # shows them is painted but after the script that added them has run.
    def tooltips_shown():
        chips = chip_report(driver)
        tooltips = {chip["tooltip"] for chip in chips if chip["tooltip"]}
        return chips if all(expected in tooltips for expected in names_and_hints) else None

    chips = wait_for(tooltips_shown, 10, message="the tooltips of the cut names")
    for chip in chips:
        assert chip["width"] <= min(240, chip["card"]) + 0.5, chip["text"][:40]


def test_very_long_column_names_never_widen_the_page(app, driver):
    folder = app.home.files
    shared, own = long_name("RevenueByRegion_"), long_name("Unmatched notes ")
    files = [
        write_csv(folder / "first.csv", [["id", shared, "name"], ["1", "a", "Ann"]]),
        write_csv(folder / "second.csv", [["id", shared, own], ["1", "b", "c"]]),
    ]
    add_files(driver, files)

    for width in (1280, 600):
        driver.set_window_size(width, 800)
        wait_for(lambda: driver.execute_script("return window.innerWidth") == width, 10, message=f"a window {width} px wide")
        assert page_width_overflow(driver) <= 0
        assert_chips_fit(driver, [f"{shared}\nClick to exclude · drag to reorder", f"{own}\nClick to include"])
        page_screenshot(driver, f"page_long_names_vertical_{width}")
    driver.set_window_size(1280, 800)

    save_settings(driver, "Vertical")
    choose_direction(driver, "Horizontally")
    assert page_width_overflow(driver) <= 0
    assert_chips_fit(driver, [f"{shared}\nClick to exclude", f"{own}\nClick to exclude"])
    join = driver.find_element(By.CSS_SELECTOR, "select[aria-label='Join column of file 2']")
    join.click()
    listbox = wait_for(lambda: driver.find_element(By.CSS_SELECTOR, "[role=listbox]"), 5, message="the open list")
    assert page_width_overflow(driver) <= 0
    list_width = box(driver, listbox)["width"]
    assert all(box(driver, option)["width"] <= list_width for option in listbox.find_elements(By.CSS_SELECTOR, "[role=option]"))
    page_screenshot(driver, "page_long_names_horizontal")
    join.send_keys(Keys.ESCAPE)

    save_settings(driver, "Side by side " + long_name("x", 300))
    open_tab(driver, "Apply")
    for card in driver.find_elements(By.CSS_SELECTOR, ".preset-card-toggle"):
        card.click()
        assert page_width_overflow(driver) <= 0
    assert_chips_fit(driver, [shared, own])
    page_screenshot(driver, "page_long_names_apply")


def scan(driver, state, readings):
    for theme in THEMES:
        set_theme(driver, theme)
        for text in driver.execute_script(TEXTS_SCRIPT, BUTTONS_AND_NOTICES):
            readings.append({"state": state, "theme": theme, **text})


def test_text_on_buttons_and_notices_reads_at_aa_contrast(app, driver):
    folder = app.home.files
    people, cities = two_files(folder)
    short = write_csv(folder / "short.csv", [["zone"], ["S"]])
    add_files(driver, [people, cities])
    readings = []

    button(driver, "Save settings").click()
    wait_for(lambda: driver.find_element(By.CSS_SELECTOR, "input[aria-label='Settings name']"), 5).send_keys("Pair")
    scan(driver, "naming a setting", readings)
    driver.find_element(By.CSS_SELECTOR, "input[aria-label='Settings name']").send_keys(Keys.ENTER)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".merge-settings-saved"), 5, message="the Saved as notice")
    scan(driver, "saved as", readings)

    button(driver, "Merge & Save").click()
    wait_for(lambda: driver.find_elements(By.XPATH, "//button[normalize-space(.)='Merging...']"), 10)
    scan(driver, "merging", readings)
    cancel_file_dialog(SAVE_DIALOG_TITLE)
    wait_for(lambda: button(driver, "Merge & Save").is_enabled(), 10, message="the merge button to come back")

    merge_and_save(driver, folder / "merged.xlsx")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".saved-toast-card"), 20, message="the saved notice")
    scan(driver, "file saved", readings)

    add_files(driver, [short])
    choose_direction(driver, "Horizontally")
    for number in (1, 2, 3):
        join_select(driver, number).select_by_value("")
    merge_and_save(driver, folder / "never.csv")
    wait_for(lambda: error_banner(driver), 20, message="the error banner")
    scan(driver, "merge failed", readings)

    remove_file(driver, "cities.csv")
    driver.execute_script("window.scrollTo(0, 0)")
    open_tab(driver, "Apply")
    card = preset_card(driver, "Pair")
    button(driver, "Apply", within=card).click()
    wait_for(lambda: card_message(preset_card(driver, "Pair")), 10, message="the card's message")
    driver.find_element(By.CSS_SELECTOR, ".preset-card-toggle").click()
    scan(driver, "saved setting refused", readings)

    driver.find_element(By.CSS_SELECTOR, "header button[aria-label='Settings']").click()
    button(driver, "Check for updates").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".update-status.is-error"), 30, message="the failed check")
    scan(driver, "update check failed", readings)

    states = {reading["state"] for reading in readings}
    assert len(states) == 7, states
    # The hint tone of the palette (descriptions, dates, quiet chips) is the one exception, and it
    # stays readable at 3:1.
    low = [r for r in readings if r["ratio"] < (3 if r["hint_tone"] else 4.5)]
    assert low == []
    # The scan saw every button with white text on the primary fill, in both themes.
    filled = {("save-as-merge", "Merge & Save"), ("save-as-merge", "Merging..."), ("save-as-format is-active", "CSV"),
              ("merge-settings-save", "Save"), ("preset-card-apply", "Apply")}
    seen = {(r["element"], r["text"], r["theme"]) for r in readings}
    assert {(element, text, theme) for element, text in filled for theme in THEMES} <= seen
