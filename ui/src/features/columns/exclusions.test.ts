import { describe, expect, it } from "vitest";
import {
  excludeAllColumns,
  includeAllColumns,
  resetExcludedColumns,
  toggleExcludedColumn,
  toggleVerticalExclusion,
} from "./exclusions";
import { entry, failed } from "../../testing/entries";
import type { FileEntry } from "../../lib/types";

const excludedOf = (files: FileEntry[]) => files.map((file) => file.config.excludedColumns);

describe("toggleVerticalExclusion", () => {
  it("adds the name to every listed file, failed files and files without it included", () => {
    const files = [failed("/bad.csv"), entry("/a.csv", ["x", "y"]), entry("/b.csv", ["z"], ["z"])];
    expect(excludedOf(toggleVerticalExclusion(files, "x"))).toEqual([["x"], ["x"], ["z", "x"]]);
  });

  it("removes it from every file when any file lists it, leaving the others untouched", () => {
    const files = [failed("/bad.csv", ["x"]), entry("/a.csv", ["x", "y"]), entry("/b.csv", ["z"], ["z", "x", "x"])];
    const next = toggleVerticalExclusion(files, "x");
    expect(excludedOf(next)).toEqual([[], [], ["z"]]);
    expect(next[1]).toBe(files[1]);
    expect(next[0]).not.toBe(files[0]);
    expect(files[0].config.excludedColumns).toEqual(["x"]);
  });
});

describe("per-file handlers address readable positions", () => {
  // A failed file first: readable position 1 is the third entry.
  const files = [failed("/bad.csv"), entry("/a.csv", ["id", "name"]), entry("/b.csv", ["id\tcity"], ["city"])];

  it("toggles in one file only", () => {
    expect(excludedOf(toggleExcludedColumn(files, 1, "id"))).toEqual([[], [], ["city", "id"]]);
    expect(excludedOf(toggleExcludedColumn(files, 1, "city"))).toEqual([[], [], []]);
  });

  it("excludes all of a file's normalized columns", () => {
    const next = excludeAllColumns(files, 1);
    expect(excludedOf(next)).toEqual([[], [], ["id", "city"]]);
    expect(next[0]).toBe(files[0]);
    expect(next[1]).toBe(files[1]);
  });

  it("includes all", () => {
    expect(excludedOf(includeAllColumns(files, 1))).toEqual([[], [], []]);
  });

  it("ignores a position past the readable files", () => {
    expect(excludedOf(toggleExcludedColumn(files, 5, "id"))).toEqual(excludedOf(files));
  });
});

describe("resetExcludedColumns", () => {
  it("clears every file, failed ones included", () => {
    const files = [failed("/bad.csv", ["q"]), entry("/a.csv", ["x"]), entry("/b.csv", ["y"], ["y"])];
    const next = resetExcludedColumns(files);
    expect(excludedOf(next)).toEqual([[], [], []]);
    expect(next[1]).toBe(files[1]);
  });
});
