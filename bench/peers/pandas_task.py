"""One benchmark task done with pandas (all columns read as text), for comparison.

Usage: pandas_task.py TASK OUT INPUT...   TASK: stack | join | dedup | xlsx
"""
import sys

import pandas as pd


def read(path):
    return pd.read_csv(path, dtype=str, keep_default_na=False, na_values=[""])


def main():
    task, out, inputs = sys.argv[1], sys.argv[2], sys.argv[3:]
    if task == "join":
        left, right = read(inputs[0]), read(inputs[1])
        right = right.drop_duplicates(subset=["id"], keep="first")
        merged = left.merge(right, how="left", on="id").drop_duplicates(keep="first")
    else:
        merged = pd.concat([read(p) for p in inputs], ignore_index=True, sort=False)
        if task == "dedup":
            merged = merged.drop_duplicates(keep="first")
    if task == "xlsx":
        merged.to_excel(out, sheet_name="Sheet1", index=False, header=False, engine="xlsxwriter")
    else:
        merged.to_csv(out, index=False)


main()
