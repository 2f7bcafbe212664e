import { afterEach, describe, expect, it, vi } from "vitest";
import {
  buildMergeRequest,
  defaultJoinKey,
  formatForInput,
  joinHint,
  leavesOutDuplicates,
  mergeExclusions,
  saveDialogOptions,
  upkeepJoinColumns,
  withJoinColumn,
  type MergeChoices,
} from "./merge-request";
import type { FileEntry } from "../../lib/types";
import type { MergeRequest } from "../../native/commands";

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

describe("leavesOutDuplicates", () => {
  it.each<[string, "vertical" | "horizontal", string[], boolean, boolean, boolean]>([
    ["skipping side by side", "horizontal", [], false, true, true],
    ["skipping wins over renaming, as the request leaves them out first", "horizontal", ["id"], true, true, true],
    ["a join that neither renames nor skips drops them", "horizontal", ["id", "id"], false, false, true],
    ["a join that renames keeps them", "horizontal", ["id", "id"], true, false, false],
    ["by position without skipping keeps them", "horizontal", ["", "id"], false, false, false],
    ["by position with no choices keeps them", "horizontal", [], false, false, false],
    ["stacking never", "vertical", ["id", "id"], false, true, false],
  ])("%s", (_, mergeDirection, joinColumns, renameDuplicates, skipDuplicateColumns, expected) => {
    expect(leavesOutDuplicates({ mergeDirection, joinColumns, renameDuplicates, skipDuplicateColumns })).toBe(expected);
  });
});

describe("mergeExclusions", () => {
  const a = file("a.csv", ["id", "name"]);
  const b = file("b.csv", ["id", "city"]);
  const c = file("c.csv", ["city", "zip"]);

  it.each<[string, FileEntry[], boolean, string[][]]>([
    ["leaving out duplicates adds what earlier files keep", [a, b, c], true, [[], ["id"], ["city"]]],
    ["otherwise only the own exclusions are sent", [a, b, c], false, [[], [], []]],
    [
      "a column an earlier file excludes is not a duplicate",
      [file("a.csv", ["id", "name"], ["id"]), b],
      true,
      [["id"], []],
    ],
    [
      "own exclusions first without repeats, added names in column order",
      [file("a.csv", ["z", "y"]), file("b.csv", ["y", "q", "z"], ["q", "q"])],
      true,
      [[], ["q", "y", "z"]],
    ],
    [
      "the join column gets no exception",
      [a, file("b.csv", ["id", "name", "x"])],
      true,
      [[], ["id", "name"]],
    ],
  ])("%s", (_, readable, leaveOut, expected) => {
    expect(mergeExclusions(readable, leaveOut)).toEqual(expected);
  });
});

/**
 * The header the back end writes for a vertical request: its column names per
 * file after each file's exclusions; the common columns, or all in order of
 * first appearance narrowed to common and selected ones; the exclusions of any
 * file dropped; then the named columns first.
 */
function stackedHeader(request: MergeRequest, columnsOf: readonly string[][]): string[] {
  const { keepUnmatched, selectedUnmatchedColumns, columnOrder, strictColumnOrder } = request.settings;
  const excluded = new Set(request.files.flatMap((f) => f.excludedColumns));
  const tables = columnsOf.map((columns, idx) => columns.filter((name) => !request.files[idx].excludedColumns.includes(name)));
  const common = tables[0].filter((name) => tables.every((names) => names.includes(name)));
  let names: string[];
  if (!keepUnmatched) {
    names = common;
  } else {
    names = [...new Set(tables.flat())];
    if (selectedUnmatchedColumns.length > 0) {
      names = names.filter((name) => common.includes(name) || selectedUnmatchedColumns.includes(name));
    }
  }
  names = names.filter((name) => !excluded.has(name));
  if (columnOrder.length === 0) return names;
  const leading = columnOrder.filter((name) => names.includes(name));
  return strictColumnOrder ? leading : [...leading, ...names.filter((name) => !columnOrder.includes(name))];
}

describe("a vertical request writes exactly the included columns, in their shown order", () => {
  const months = [
    file("jan.csv", ["id", "name", "amount", "region"]),
    file("feb.csv", ["id", "name", "note"]),
    file("mar.csv", ["id", "name", "note", "extra"]),
    file("apr.csv", ["id", "name"]),
  ];
  const base: MergeChoices = {
    mergeDirection: "vertical",
    keepUnmatched: true,
    selectedUnmatched: [],
    renameDuplicates: false,
    skipDuplicateColumns: false,
    joinColumns: [],
    format: "csv",
    matchedColumnOrder: ["id", "name", "amount", "region"],
  };
  const excluding = (readable: FileEntry[], names: string[]) =>
    readable.map((entry) => ({ ...entry, config: { ...entry.config, excludedColumns: names } }));

  it.each<[string, Partial<MergeChoices>, FileEntry[], string[]]>([
    ["no unmatched column selected: the matched ones only", {}, months, ["id", "name", "amount", "region"]],
    ["one unmatched column selected: the matched ones stay", { selectedUnmatched: ["note"] }, months, ["id", "name", "amount", "region", "note"]],
    [
      "selected in another order: shown order",
      { selectedUnmatched: ["extra", "note"] },
      months,
      ["id", "name", "amount", "region", "note", "extra"],
    ],
    ["unmatched not kept: the selection does not count", { keepUnmatched: false, selectedUnmatched: ["note"] }, months, ["id", "name", "amount", "region"]],
    ["the user's order", { matchedColumnOrder: ["region", "id", "amount", "name"] }, months, ["region", "id", "amount", "name"]],
    ["an exclusion", { selectedUnmatched: ["note"] }, excluding(months, ["name", "note"]), ["id", "amount", "region"]],
    ["a selected name no file has", { selectedUnmatched: ["gone"] }, months, ["id", "name", "amount", "region"]],
    ["every shown column excluded", {}, excluding(months, ["id", "name", "amount", "region"]), []],
    [
      "a first file without columns",
      { matchedColumnOrder: ["id", "name", "note"] },
      [file("empty.csv", []), ...months.slice(1)],
      ["id", "name", "note"],
    ],
  ])("%s", (_, change, readable, expected) => {
    const request = buildMergeRequest({ ...base, ...change }, readable, "/out/m.csv");
    expect(request.settings.columnOrder).toEqual(expected);
    expect(stackedHeader(request, readable.map((entry) => entry.meta.columns))).toEqual(expected);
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

  it("vertical: the included columns as the kept selection and the order, the other options as stored", () => {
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
        keepUnmatched: true,
        selectedUnmatchedColumns: ["C", "A"],
        renameDuplicates: true,
        skipDuplicateColumns: true,
        joinColumns: ["A", "A"],
        columnOrder: ["C", "A"],
        strictColumnOrder: false,
      },
    });
  });

  it("side by side: no column order, the options as stored, duplicates added to the exclusions", () => {
    const request = buildMergeRequest({ ...choices, mergeDirection: "horizontal" }, readable, "/o.csv");
    expect(request.settings).toMatchObject({ keepUnmatched: false, selectedUnmatchedColumns: ["w"], columnOrder: [] });
    expect(request.settings.mergeDirection).toBe("horizontal");
    expect(request.files.map((f) => f.excludedColumns)).toEqual([["B"], ["B", "A", "C"]]);
  });
});

describe("texts", () => {
  const JOIN = "Left join: all rows from file 1 are kept. Matching values from other files are added.";
  const POSITION = "No join selected — rows are placed side by side by position.";

  it.each<[string[], string]>([
    [["id", "id"], JOIN],
    [["id", ""], JOIN],
    [["", "id"], POSITION],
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
