import { afterEach, describe, expect, it, vi } from "vitest";
import {
  buildMergeRequest,
  defaultJoinKey,
  formatForInput,
  joinHint,
  mergeExclusions,
  saveDialogOptions,
  upkeepJoinColumns,
  withJoinColumn,
  type MergeChoices,
} from "./merge-request";
import type { FileEntry } from "../../lib/types";

function file(filename: string, columns: string[], excludedColumns: string[] = []): FileEntry {
  const path = `/data/${filename}`;
  const format = filename.split(".").pop()!.toLowerCase();
  return {
    meta: { path, filename, format, sheets: [], rowCount: 3, columns, previewRows: [] },
    config: { path, sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns },
    error: null,
  };
}

describe("formatForInput", () => {
  it.each([
    ["csv", "csv"],
    ["CSV", "csv"],
    ["tsv", "tsv"],
    ["Txt", "txt"],
    ["xlsx", "xlsx"],
    ["xls", "xlsx"],
    ["ods", "xlsx"],
    ["", "xlsx"],
  ])("%j gives %j", (input, expected) => {
    expect(formatForInput(input)).toBe(expected);
  });
});

describe("saveDialogOptions", () => {
  it("proposes merged.<format> with one filter named by the format", () => {
    expect(saveDialogOptions("tsv")).toEqual({
      defaultPath: "merged.tsv",
      filters: [{ name: "TSV", extensions: ["tsv"] }],
    });
  });
});

describe("defaultJoinKey", () => {
  it.each<[string, FileEntry[], string]>([
    ["first column of file 1 that every file has", [file("a.csv", ["id", "name"]), file("b.csv", ["name", "id"])], "id"],
    ["taken in file 1's order", [file("a.csv", ["x", "name", "id"]), file("b.csv", ["id", "name"])], "name"],
    ["must be in every file", [file("a.csv", ["id", "name"]), file("b.csv", ["name"]), file("c.csv", ["id"])], ""],
    ["none with one file", [file("a.csv", ["id"])], ""],
    ["none without a shared column", [file("a.csv", ["id"]), file("b.csv", ["key"])], ""],
    ["files without columns do not count", [file("e.csv", []), file("a.csv", ["k"]), file("b.csv", ["k"])], "k"],
    ["columns are normalized", [file("a.txt", ["id\tname"]), file("b.csv", ["name"])], "name"],
    ["exact comparison", [file("a.csv", ["ID"]), file("b.csv", ["id"])], ""],
  ])("%s", (_, readable, expected) => {
    expect(defaultJoinKey(readable)).toBe(expected);
  });
});

describe("upkeepJoinColumns", () => {
  const a = file("a.csv", ["id", "name"]);
  const b = file("b.csv", ["name", "id"]);
  const c = file("c.csv", ["code", "id"]);

  it.each<[string, string[], FileEntry[], string[]]>([
    ["start with two files preselects the default key", [], [a, b], ["id", "id"]],
    ["a file added replaces every choice", ["name", "name"], [a, b, c], ["id", "id", "id"]],
    ["a file removed replaces every choice", ["name", "", "code"], [a, b], ["id", "id"]],
    ["same count keeps valid choices", ["name", ""], [a, b], ["name", ""]],
    ["same count drops a choice the file lacks", ["name", "code"], [a, b], ["name", ""]],
    ["reorder keeps choices by position where the column exists", ["id", "code"], [c, a], ["id", ""]],
    ["one file, no shared key", [], [a], [""]],
    ["no files", ["id"], [], []],
  ])("%s", (_, previous, readable, expected) => {
    expect(upkeepJoinColumns(previous, readable)).toEqual(expected);
  });

  it("answers the same list when nothing changes, so state can stay", () => {
    const previous = ["id", ""];
    expect(upkeepJoinColumns(previous, [a, b])).toBe(previous);
  });
});

describe("withJoinColumn", () => {
  it.each<[string[], number, number, string, string[]]>([
    [["id", "id"], 2, 1, "name", ["id", "name"]],
    [[], 3, 2, "id", ["", "", "id"]],
    [["a", "b", "c"], 2, 0, "", ["", "b"]],
  ])("%j with %i files, position %i = %j", (current, count, position, column, expected) => {
    expect(withJoinColumn(current, count, position, column)).toEqual(expected);
  });
});

describe("mergeExclusions", () => {
  const a = file("a.csv", ["id", "name"]);
  const b = file("b.csv", ["id", "city"]);
  const c = file("c.csv", ["city", "zip"]);

  it.each<[string, FileEntry[], "vertical" | "horizontal", boolean, string[][]]>([
    ["side by side skipping duplicates adds what earlier files keep", [a, b, c], "horizontal", true, [[], ["id"], ["city"]]],
    ["side by side without skipping sends the own exclusions", [a, b, c], "horizontal", false, [[], [], []]],
    ["vertical never adds duplicates", [a, b, c], "vertical", true, [[], [], []]],
    [
      "a column an earlier file excludes is not a duplicate",
      [file("a.csv", ["id", "name"], ["id"]), b],
      "horizontal",
      true,
      [["id"], []],
    ],
    [
      "own exclusions first without repeats, added names in column order",
      [file("a.csv", ["z", "y"]), file("b.csv", ["y", "q", "z"], ["q", "q"])],
      "horizontal",
      true,
      [[], ["q", "y", "z"]],
    ],
    [
      "the join column gets no exception",
      [a, file("b.csv", ["id", "name", "x"])],
      "horizontal",
      true,
      [[], ["id", "name"]],
    ],
  ])("%s", (_, readable, direction, skip, expected) => {
    expect(mergeExclusions(readable, direction, skip)).toEqual(expected);
  });
});

describe("buildMergeRequest", () => {
  const choices: MergeChoices = {
    mergeDirection: "vertical",
    keepUnmatched: false,
    selectedUnmatched: ["w"],
    renameDuplicates: true,
    skipDuplicateColumns: true,
    joinColumns: ["A", "A"],
    format: "csv",
    matchedColumnOrder: ["C", "A", "B"],
  };
  const readable = [file("one.csv", ["A", "B", "C"], ["B"]), file("two.xlsx", ["A", "B", "C", "w"], ["B"])];

  it("sends every choice in the bridge's key order", () => {
    const request = buildMergeRequest(choices, readable, "/out/merged.csv");
    expect(Object.keys(request.files[0])).toEqual([
      "path",
      "sheetIndex",
      "headerRow",
      "columnMap",
      "skipEmptyRows",
      "excludedColumns",
    ]);
    expect(Object.keys(request.settings)).toEqual([
      "outputPath",
      "format",
      "includeHeader",
      "deduplicate",
      "mergeDirection",
      "keepUnmatched",
      "selectedUnmatchedColumns",
      "renameDuplicates",
      "skipDuplicateColumns",
      "joinColumns",
      "columnOrder",
      "strictColumnOrder",
    ]);
  });

  it("vertical: the whole matched order, excluded columns included, and every option as stored", () => {
    expect(buildMergeRequest(choices, readable, "/out/merged.csv")).toEqual({
      files: [
        { path: "/data/one.csv", sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: ["B"] },
        { path: "/data/two.xlsx", sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: ["B"] },
      ],
      settings: {
        outputPath: "/out/merged.csv",
        format: "csv",
        includeHeader: true,
        deduplicate: false,
        mergeDirection: "vertical",
        keepUnmatched: false,
        selectedUnmatchedColumns: ["w"],
        renameDuplicates: true,
        skipDuplicateColumns: true,
        joinColumns: ["A", "A"],
        columnOrder: ["C", "A", "B"],
        strictColumnOrder: false,
      },
    });
  });

  it("side by side: no column order, duplicates added to the exclusions", () => {
    const request = buildMergeRequest({ ...choices, mergeDirection: "horizontal" }, readable, "/o.csv");
    expect(request.settings.columnOrder).toEqual([]);
    expect(request.settings.mergeDirection).toBe("horizontal");
    expect(request.files.map((f) => f.excludedColumns)).toEqual([["B"], ["B", "A", "C"]]);
  });
});

describe("texts", () => {
  const JOIN = "Left join: all rows from file 1 are kept. Matching values from other files are added.";
  const POSITION = "No join selected — rows are placed side by side by position.";

  it.each<[string[], string]>([
    [["id", "id"], JOIN],
    [["", "id"], JOIN],
    [["", ""], POSITION],
    [[], POSITION],
  ])("join hint for %j", (joinColumns, expected) => {
    expect(joinHint(joinColumns)).toBe(expected);
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  // The count is grouped in the user's language, as the file list groups it, whatever the
  // script engine's own default is.
  it.each<[string[], number, number, string]>([
    [["de-DE"], 2, 1250, "2 files · 1.250 rows"],
    [["en-US"], 2, 1250, "2 files · 1,250 rows"],
    [["C", "fr-FR"], 3, 1234567, "3 files · 1\u202f234\u202f567 rows"],
    [["en-US"], 1, 7, "1 file · 7 rows"],
    [["en-US"], 0, 0, "0 files · 0 rows"],
  ])("files line in %j for %i files and %i rows", async (languages, files, rows, expected) => {
    vi.stubGlobal("navigator", { languages, language: languages[0] });
    const fresh = await import("./merge-request");
    expect(fresh.filesAndRowsLine(files, rows)).toBe(expected);
  });
});
