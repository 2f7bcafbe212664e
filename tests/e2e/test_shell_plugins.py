"""The shell's plugins through the real program: settings store, dialogs, drag and drop."""

import json

from harness import (OPEN_DIALOG_TITLE, SAVE_DIALOG_TITLE, answer_file_dialog, cancel_file_dialog, confirm_replace,
                     drag_files_over, drop_files, find_windows, wait_for, xdotool)

STORE = "vexmar-settings.json"


def load_store(app):
    answer = app.invoke("plugin:store|load", {"path": STORE, "options": {"defaults": {}, "autoSave": False}})
    assert answer["ok"], answer
    return answer["value"]["rid"]


def test_store_round_trip_persists_across_a_restart(app):
    rid = load_store(app)
    assert app.invoke("plugin:store|get", {"rid": rid, "key": "darkMode"}) == {"ok": True, "value": {"exists": False}}
    presets = [{"name": "Monthly", "files": ["a.csv"]}]
    assert app.invoke("plugin:store|set", {"rid": rid, "key": "darkMode", "value": True})["ok"]
    assert app.invoke("plugin:store|set", {"rid": rid, "key": "presets", "value": presets})["ok"]
    # Another load of the same name shares the one store in memory, unsaved values included.
    again = load_store(app)
    assert app.invoke("plugin:store|get", {"rid": again, "key": "presets"})["value"] == {"exists": True, "value": presets}
    assert not app.home.settings_file.exists()
    assert app.invoke("plugin:store|save", {"rid": rid})["ok"]
    assert json.loads(app.home.settings_file.read_text()) == {"darkMode": True, "presets": presets}

    app.restart()
    rid = load_store(app)
    assert app.invoke("plugin:store|get", {"rid": rid, "key": "darkMode"})["value"] == {"exists": True, "value": True}
    assert app.invoke("plugin:store|has", {"rid": rid, "key": "presets"})["value"] is True


def test_a_damaged_settings_file_is_kept_aside_and_the_store_starts_empty(app):
    app.home.settings_file.parent.mkdir(parents=True, exist_ok=True)
    app.home.settings_file.write_text('{"darkMode": tru')
    # The page loads the store as it starts; start again so the first load meets the file.
    app.restart()
    [kept] = wait_for(lambda: list(app.home.settings_file.parent.glob("vexmar-settings.damaged-*.json")), 10,
                      message="the damaged file to be kept aside")
    assert kept.read_text() == '{"darkMode": tru'
    assert not app.home.settings_file.exists()
    # The page's own load at start took the notice; the user is told once.
    answer = app.invoke("plugin:store|load", {"path": STORE, "options": {}})
    assert answer["ok"] and "notice" not in answer["value"], answer
    rid = answer["value"]["rid"]
    assert app.invoke("plugin:store|get", {"rid": rid, "key": "darkMode"})["value"] == {"exists": False}


def test_store_names_stay_inside_the_settings_folder(app):
    answer = app.invoke("plugin:store|load", {"path": "../escape.json", "options": {}})
    assert answer == {"ok": False, "value": "Invalid store name: ../escape.json"}


OPEN_DIALOG = """
const [options, done] = arguments;
window.__VEXMAR__.invoke("plugin:dialog|open", { options }).then(
  (value) => done({ ok: true, value }), (error) => done({ ok: false, value: String(error) }));
"""

SAVE_DIALOG = OPEN_DIALOG.replace("plugin:dialog|open", "plugin:dialog|save")


def start_dialog(app, script, options):
    """Opens a dialog without waiting for it; returns a function that waits for the answer."""
    app.driver.execute_script("""
        const [script, options] = arguments;
        window.__dialogAnswer = undefined;
        new Function("options", "done", script.replace("const [options, done] = arguments;", ""))(
          options, (answer) => { window.__dialogAnswer = answer; });
    """, script, options)
    return lambda: wait_for(lambda: app.driver.execute_script("return window.__dialogAnswer"), 20,
                            message="the dialog's answer")


def test_open_dialog_answers_the_typed_path(app):
    data = app.home.files / "Report.CSV"
    data.write_text("a\n1\n")
    filters = [{"name": "Data Files", "extensions": ["xlsx", "xls", "csv", "tsv", "txt"]}]
    answer = start_dialog(app, OPEN_DIALOG, {"multiple": True, "filters": filters})
    answer_file_dialog(data, OPEN_DIALOG_TITLE)
    assert answer() == {"ok": True, "value": [str(data)]}


def test_save_dialog_answers_the_typed_path_and_null_on_cancel(app):
    target = app.home.files / "merged.xlsx"
    answer = start_dialog(app, SAVE_DIALOG, {"defaultPath": "merged.xlsx",
                                             "filters": [{"name": "XLSX", "extensions": ["xlsx"]}]})
    answer_file_dialog(target, SAVE_DIALOG_TITLE)
    assert answer() == {"ok": True, "value": str(target)}

    answer = start_dialog(app, SAVE_DIALOG, {"defaultPath": "merged.csv"})
    cancel_file_dialog(SAVE_DIALOG_TITLE)
    assert answer() == {"ok": True, "value": None}


def test_save_dialog_asks_before_replacing_a_file(app):
    target = app.home.files / "exists.xlsx"
    target.write_text("old")
    answer = start_dialog(app, SAVE_DIALOG, {"defaultPath": "merged.xlsx"})
    answer_file_dialog(target, SAVE_DIALOG_TITLE)
    confirm_replace()
    assert answer() == {"ok": True, "value": str(target)}


LISTEN = """
const done = arguments[0];
window.__dragEvents = [];
const bridge = window.__VEXMAR__;
const channel = bridge.registerCallback((event) => window.__dragEvents.push(event));
bridge.invoke("plugin:event|listen", { event: "window:drag-drop", handler: channel }).then(
  () => done(true), (error) => done(String(error)));
"""


def test_a_real_drop_delivers_the_paths_and_the_page_stays(app):
    first = app.home.files / "first.csv"
    second = app.home.files / "second file.tsv"
    first.write_text("a\n1\n")
    second.write_text("b\n2\n")
    assert app.driver.execute_async_script(LISTEN) is True
    url_before = app.driver.current_url

    drop_files([first, second], at=(300, 200))

    events = wait_for(lambda: (lambda e: e if e and e[-1]["type"] == "drop" else None)(
        app.driver.execute_script("return window.__dragEvents")), 15, message="the drop event")
    kinds = [event["type"] for event in events]
    assert kinds[0] == "enter" and kinds[-1] == "drop"
    assert set(kinds[1:-1]) <= {"over"}
    assert events[0]["paths"] == [str(first), str(second)]
    assert events[-1]["paths"] == [str(first), str(second)]
    assert events[-1]["position"] == {"x": 302, "y": 202}
    # WebKit's default would have opened the dropped file in place of the page.
    assert app.driver.current_url == url_before


def test_a_drag_taken_back_out_ends_with_leave(app):
    data = app.home.files / "hover.csv"
    data.write_text("a\n1\n")
    assert app.driver.execute_async_script(LISTEN) is True

    drag_files_over([data], at=(300, 200))

    events = wait_for(lambda: (lambda e: e if e and e[-1]["type"] == "leave" else None)(
        app.driver.execute_script("return window.__dragEvents")), 15, message="the leave event")
    assert events[0] == {"type": "enter", "paths": [str(data)], "position": events[0]["position"]}
    assert [event["type"] for event in events[1:-1]] == ["over"] * (len(events) - 2)
    assert events[-1] == {"type": "leave"}


def test_restart_starts_the_program_again_in_the_same_process(app):
    old_window = app.window()
    pid = int(xdotool("getwindowpid", str(old_window)))
    # Sent after the script returns: the session loses its program the moment it restarts.
    app.driver.execute_script("setTimeout(() => window.__VEXMAR__.invoke('plugin:process|restart', {}), 200)")

    def new_window():
        for window in find_windows("^Vexmar$"):
            try:
                if window != old_window and int(xdotool("getwindowpid", str(window))) == pid:
                    return window
            except AssertionError:
                continue
        return None

    assert wait_for(new_window, 30, message="the restarted program's window")


def test_exit_ends_the_program(app):
    window = app.window()
    app.driver.execute_script("setTimeout(() => window.__VEXMAR__.invoke('plugin:process|exit', { code: 0 }), 200)")
    wait_for(lambda: window not in find_windows("^Vexmar$"), 20, message="the window to go")
