"""Input files for the merge tests, written by the tests themselves, and readers for what the
program writes: CSV directly, XLSX by unzipping it and parsing the sheet XML."""
import csv
import re
import zipfile
from xml.etree import ElementTree
from xml.sax.saxutils import escape

MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PACKAGE_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"

_CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    "</Types>"
)


def write_csv(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as out:
        csv.writer(out, lineterminator="\n").writerows(rows)
    return str(path)


def _column_letters(index):
    letters = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


def write_xlsx(path, rows, sheet="Data"):
    """A one-sheet workbook of inline text cells."""
    sheet_rows = "".join(
        f'<row r="{r + 1}">'
        + "".join(
            f'<c r="{_column_letters(c)}{r + 1}" t="inlineStr"><is><t>{escape(str(value))}</t></is></c>'
            for c, value in enumerate(row)
        )
        + "</row>"
        for r, row in enumerate(rows)
    )
    parts = {
        "[Content_Types].xml": _CONTENT_TYPES,
        "_rels/.rels": (
            f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PACKAGE_REL_NS}">'
            f'<Relationship Id="rId1" Type="{REL_NS}/officeDocument" Target="xl/workbook.xml"/></Relationships>'
        ),
        "xl/workbook.xml": (
            f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN_NS}" xmlns:r="{REL_NS}">'
            f'<sheets><sheet name="{escape(sheet)}" sheetId="1" r:id="rId1"/></sheets></workbook>'
        ),
        "xl/_rels/workbook.xml.rels": (
            f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PACKAGE_REL_NS}">'
            f'<Relationship Id="rId1" Type="{REL_NS}/worksheet" Target="worksheets/sheet1.xml"/></Relationships>'
        ),
        "xl/worksheets/sheet1.xml": (
            f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN_NS}">'
            f"<sheetData>{sheet_rows}</sheetData></worksheet>"
        ),
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        for name, data in parts.items():
            package.writestr(name, data)
    return str(path)


def read_csv(path, delimiter=","):
    with open(path, newline="", encoding="utf-8-sig") as src:
        return [row for row in csv.reader(src, delimiter=delimiter)]


def _text_of(element):
    """Concatenated text of every <t> below an element (plain or rich strings)."""
    return "".join(t.text or "" for t in element.iter(f"{{{MAIN_NS}}}t"))


def _column_index(reference):
    letters = re.match(r"[A-Z]+", reference).group(0)
    index = 0
    for letter in letters:
        index = index * 26 + (ord(letter) - ord("A") + 1)
    return index - 1


def read_xlsx(path):
    """The first worksheet's rows as lists of text, with "" for a missing cell, plus the sheet
    names in workbook order."""
    with zipfile.ZipFile(path) as package:
        names = package.namelist()
        shared = []
        if "xl/sharedStrings.xml" in names:
            root = ElementTree.fromstring(package.read("xl/sharedStrings.xml"))
            shared = [_text_of(si) for si in root.findall(f"{{{MAIN_NS}}}si")]
        workbook = ElementTree.fromstring(package.read("xl/workbook.xml"))
        sheet_names = [s.get("name") for s in workbook.iter(f"{{{MAIN_NS}}}sheet")]
        sheet = ElementTree.fromstring(package.read("xl/worksheets/sheet1.xml"))
    rows = []
    for row in sheet.iter(f"{{{MAIN_NS}}}row"):
        row_index = int(row.get("r")) - 1
        while len(rows) <= row_index:
            rows.append([])
        cells = rows[row_index]
        for cell in row.findall(f"{{{MAIN_NS}}}c"):
            column = _column_index(cell.get("r"))
            kind = cell.get("t")
            value_element = cell.find(f"{{{MAIN_NS}}}v")
            if kind == "s":
                value = shared[int(value_element.text)]
            elif kind == "inlineStr":
                value = _text_of(cell.find(f"{{{MAIN_NS}}}is"))
            else:
                value = value_element.text if value_element is not None else ""
            while len(cells) <= column:
                cells.append("")
            cells[column] = value
    width = max((len(r) for r in rows), default=0)
    return [r + [""] * (width - len(r)) for r in rows], sheet_names
