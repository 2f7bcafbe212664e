#!/usr/bin/python3
"""Reads a workbook as Python users do, with openpyxl, and prints what it holds as JSON.

Usage: read_xlsx_openpyxl.py WORKBOOK
Prints {"sheets": [names], "cells": [[row, column, data_type, value], ...]} for every cell of
the first sheet that holds a value (row and column from 1), row by row. The ZIP container is
checked first (every entry's CRC), and any failure ends with a non-zero status.
"""
import json
import sys
import zipfile

import openpyxl


def main(path):
    with zipfile.ZipFile(path) as archive:
        damaged = archive.testzip()
        if damaged is not None:
            sys.exit("damaged ZIP entry: " + damaged)
    # Not read-only: only the cells the sheet holds are visited, so a sheet of a million
    # mostly empty rows reads in a moment.
    workbook = openpyxl.load_workbook(path)
    sheet = workbook.worksheets[0]
    cells = [[row, column, cell.data_type, cell.value]
             for (row, column), cell in sorted(sheet._cells.items())
             if cell.value is not None]
    json.dump({"sheets": workbook.sheetnames, "cells": cells}, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main(sys.argv[1])
