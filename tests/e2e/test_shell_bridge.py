"""The bridge between the page and the native side, through the real program."""

from harness import invoke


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
