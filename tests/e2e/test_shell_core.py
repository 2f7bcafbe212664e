"""The shell core's own operations through the page's invoke, on the real window, and the web
view's context menu."""

import subprocess
import time

from harness import window_geometry, wait_for, xdotool


def answers(app, operation, args=None):
    answer = app.invoke(operation, args or {})
    assert answer["ok"], (operation, answer)
    return answer["value"]


def test_the_app_reports_its_name_version_and_identifier(app):
    assert answers(app, "plugin:app|name") == "Vexmar"
    assert answers(app, "plugin:app|version") == "0.1.3"
    assert answers(app, "plugin:app|identifier") == "com.vexmar.app"
    engine = answers(app, "plugin:app|shell_version")
    assert [part.isdigit() for part in engine.split(".")] == [True, True, True], engine


def test_window_getters_answer_what_the_real_window_is(app):
    x, y, width, height = window_geometry(app.window())
    screen_width, screen_height = (int(v) for v in xdotool("getdisplaygeometry").split())
    assert answers(app, "plugin:window|scale_factor") == 1
    assert answers(app, "plugin:window|inner_size") == {"width": width, "height": height} == \
        {"width": 1200, "height": 600}
    assert answers(app, "plugin:window|inner_position") == {"x": x, "y": y}
    # No window manager under Xvfb: the frame is the window itself.
    assert answers(app, "plugin:window|outer_size") == {"width": width, "height": height}
    assert answers(app, "plugin:window|outer_position") == {"x": x, "y": y}
    assert answers(app, "plugin:window|title") == "Vexmar"
    assert answers(app, "plugin:window|get_all_windows") == ["main"]
    assert answers(app, "plugin:window|theme") in ("light", "dark")
    flags = {name: answers(app, f"plugin:window|{name}") for name in (
        "is_visible", "is_resizable", "is_decorated", "is_closable", "is_maximizable", "is_minimizable", "is_enabled",
        "is_maximized", "is_minimized", "is_fullscreen", "is_always_on_top")}
    assert flags == {"is_visible": True, "is_resizable": True, "is_decorated": True, "is_closable": True,
                     "is_maximizable": True, "is_minimizable": True, "is_enabled": True, "is_maximized": False,
                     "is_minimized": False, "is_fullscreen": False, "is_always_on_top": False}
    assert isinstance(answers(app, "plugin:window|is_focused"), bool)
    # The label names the one window.
    assert answers(app, "plugin:window|title", {"label": "main"}) == "Vexmar"
    assert app.invoke("plugin:window|title", {"label": "other"}) == {"ok": False, "value": "Window other not found"}

    screen = {"position": {"x": 0, "y": 0}, "size": {"width": screen_width, "height": screen_height}}
    monitor = answers(app, "plugin:window|current_monitor")
    assert {key: monitor[key] for key in screen} == screen
    assert monitor["scaleFactor"] == 1
    assert answers(app, "plugin:window|available_monitors") == [monitor]
    assert answers(app, "plugin:window|monitor_from_point", {"x": 10, "y": 10}) == monitor
    assert answers(app, "plugin:window|monitor_from_point", {"x": screen_width + 5, "y": 10}) is None

    xdotool("mousemove", "--sync", "321", "123")
    assert answers(app, "plugin:window|cursor_position") == {"x": 321, "y": 123}


def test_granted_operations_without_a_counterpart_say_so_and_refusals_stay_refusals(app):
    for operation in ("plugin:menu|new", "plugin:tray|set_icon", "plugin:path|join", "plugin:image|size",
                      "plugin:resources|close", "plugin:webview|webview_size", "plugin:app|register_listener"):
        assert app.invoke(operation, {}) == {"ok": False, "value": f"Command {operation} is not available in this shell"}
    for operation in ("plugin:window|set_title", "plugin:window|set_icon", "plugin:app|app_hide", "plugin:opener|open"):
        assert app.invoke(operation, {}) == {"ok": False, "value": f"Command {operation} not allowed by ACL"}


def popups() -> list[int]:
    """The program's visible windows other than its main window: menus and dialogs."""
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "vexmar"], capture_output=True,
                             text=True, timeout=10).stdout.split()
    return [int(w) for w in windows if window_geometry(int(w))[2:] != (1200, 600)]


COUNT_CONTEXT_MENUS = """
window.__contextMenus = 0;
document.addEventListener("contextmenu", () => { window.__contextMenus += 1; });
"""


def right_click(app, x, y):
    left, top, _, _ = window_geometry(app.window())
    xdotool("mousemove", "--sync", str(left + x), str(top + y))
    xdotool("click", "3")


def test_the_context_menu_offers_no_navigation(app):
    app.driver.execute_script(COUNT_CONTEXT_MENUS)
    # The page's empty background: WebKit's menu there holds only Back, Forward, Stop and
    # Reload, so nothing is left to show.
    right_click(app, 600, 500)
    wait_for(lambda: app.driver.execute_script("return window.__contextMenus") == 1, 10,
             message="the page to see the right click")
    # The view asks for its menu before it answers a later request of the page.
    answers(app, "plugin:app|name")
    time.sleep(0.5)
    assert popups() == []

    # Selected text still has its menu (Copy), so the check above can see a menu.
    app.driver.execute_script("window.getSelection().selectAllChildren(document.body)")
    right_click(app, 10, 300)
    wait_for(popups, 10, message="the menu of the selected text")
    xdotool("key", "Escape")
