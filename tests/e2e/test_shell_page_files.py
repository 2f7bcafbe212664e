"""The page is served from the program's own table through its address scheme."""

import re

from harness import REPO

FETCH = """
const [path, done] = arguments;
fetch(path).then(async (r) => done({ status: r.status, type: r.headers.get("content-type"), size: (await r.arrayBuffer()).byteLength }),
                 (e) => done({ error: String(e) }));
"""


def fetch(app, path):
    return app.driver.execute_async_script(FETCH, path)


def test_files_are_served_with_their_types_and_fallbacks(app):
    page = REPO / "out"
    index_size = (page / "index.html").stat().st_size
    scripts = sorted(p for p in (page / "assets").glob("*.js"))
    fonts = sorted(p for p in (page / "assets").glob("*.woff2"))
    assert scripts and fonts, "the page build is missing"

    assert fetch(app, "/index.html") == {"status": 200, "type": "text/html", "size": index_size}
    script = scripts[0]
    assert fetch(app, f"/assets/{script.name}") == {"status": 200, "type": "text/javascript",
                                                    "size": script.stat().st_size}
    assert fetch(app, f"/assets/{fonts[0].name}")["type"] == "font/woff2"
    # Unknown paths and other letter case end at the page document.
    for path in ("/", "/no/such/page", "/Index.html", "/index.html?x=1"):
        assert fetch(app, path) == {"status": 200, "type": "text/html", "size": index_size}, path


def test_module_scripts_and_fonts_load(app):
    assert app.driver.execute_script("return document.querySelector('script[type=module]') !== null")
    loaded = app.driver.execute_async_script("""
        const done = arguments[0];
        document.fonts.ready.then(() => done([...document.fonts].filter((f) => f.status === "loaded").length));
    """)
    assert loaded >= 1
    assert re.match(r"^vexmar://app/", app.driver.current_url)
