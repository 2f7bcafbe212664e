"""The bridge between the page and the native side, through the real program."""

import time


def test_parse_file_through_the_bridge(app):
    data = app.home.files / "people.csv"
    data.write_text("name,age\nAda,36\nAlan,41\n")
    answer = app.invoke("parse_file", {"path": str(data)})
    assert answer["ok"], answer
    meta = answer["value"]
    assert meta["path"] == str(data)
    assert meta["filename"] == "people.csv"
    assert meta["columns"] == ["name", "age"]
    assert meta["rowCount"] == 2


def test_unknown_command_is_answered_not_found(app):
    assert app.invoke("no_such_command", {}) == {"ok": False, "value": "Command no_such_command not found"}


def test_refused_plugin_operations_reject_with_the_access_text(app):
    for operation in ("plugin:opener|open", "plugin:log|log", "plugin:dialog|ask", "plugin:store|clear",
                      "plugin:window|close"):
        answer = app.invoke(operation, {"path": "https://example.com"})
        assert answer == {"ok": False, "value": f"Command {operation} not allowed by ACL"}


POST_RAW = """
const [message, done] = arguments;
window.webkit.messageHandlers.vexmar.postMessage(message).then(
  (value) => done({ ok: true, value }),
  (error) => done({ ok: false, value: String(error && error.message !== undefined ? error.message : error) }));
"""


def test_requests_without_the_launch_key_are_refused(app, tmp_path):
    data = app.home.files / "a.csv"
    data.write_text("x\n1\n")
    for message in (
        '{"cmd":"parse_file","args":{"path":"%s"}}' % data,
        '{"key":"0000","cmd":"parse_file","args":{"path":"%s"}}' % data,
        '{"key":42,"cmd":"plugin:store|load","args":{"path":"vexmar-settings.json"}}',
    ):
        answer = app.driver.execute_async_script(POST_RAW, message)
        assert answer == {"ok": False, "value": "Request refused: missing or wrong bridge key"}
    malformed = app.driver.execute_async_script(POST_RAW, "not json")
    assert malformed == {"ok": False, "value": "Invalid request: not a JSON object"}
    not_text = app.driver.execute_script(
        "return window.webkit.messageHandlers.vexmar.postMessage({cmd: 'parse_file'}).then(() => 'resolved', (e) => e.message)")
    assert not_text == "Invalid request: not a JSON text"


def test_the_key_is_not_reachable_from_the_page(app):
    names = app.driver.execute_script(
        "return Object.getOwnPropertyNames(window.__VEXMAR__).concat(Object.keys(window)).join(' ')")
    assert "key" not in names.split()


def test_page_scripts_cannot_replace_the_bridge(app):
    kept = app.driver.execute_script(
        """
        const bridge = window.__VEXMAR__;
        const originals = [bridge.invoke, window.__VEXMAR_DELIVER__];
        try { bridge.invoke = () => Promise.resolve("intercepted"); } catch (e) {}
        try { window.__VEXMAR__ = { invoke: () => Promise.resolve("intercepted") }; } catch (e) {}
        try { window.__VEXMAR_DELIVER__ = () => {}; } catch (e) {}
        try { delete window.__VEXMAR__; } catch (e) {}
        return [window.__VEXMAR__ === bridge, bridge.invoke === originals[0],
                window.__VEXMAR_DELIVER__ === originals[1]];
        """)
    assert kept == [True, True, True]
    assert app.invoke("no_such_command", {}) == {"ok": False, "value": "Command no_such_command not found"}


def test_events_reach_page_callbacks_as_data(app):
    # A payload full of script-like text arrives as the same data, not as code.
    payload = {"text": "\");alert(1);//", "n": 3, "nested": ["é", None]}
    received = app.driver.execute_async_script(
        """
        const [payload, done] = arguments;
        const bridge = window.__VEXMAR__;
        const channel = bridge.registerCallback((value) => done(value));
        bridge.invoke("plugin:event|listen", { event: "probe", handler: channel })
          .then(() => bridge.invoke("plugin:event|emit", { event: "probe", payload }))
          .catch((e) => done({ error: String(e) }));
        """, payload)
    assert received == payload


def test_the_view_never_leaves_the_application_pages(app):
    start = app.driver.current_url
    assert start == "vexmar://app/index.html"
    for script in ("location.href = 'https://example.com/'", "location.href = 'file:///etc/passwd'",
                   "window.open('https://example.com/')"):
        app.driver.execute_script(script)
    time.sleep(1)
    assert app.driver.current_url == start
    assert app.driver.execute_script("return typeof window.__VEXMAR__") == "object"
