import { describe, expect, it } from "vitest";
import {
  buildApplyRequest,
  buildPreset,
  matchPresetFiles,
  presetFileOrder,
  presetsFromStore,
  presetSummary,
  presetsWithout,
  presetsWithSaved,
  validatePreset,
  type PresetSource,
} from "./presets";
import type { FileEntry, Preset } from "../../lib/types";

function file(filename: string, columns: string[], excludedColumns: string[] = []): FileEntry {
  const path = `/data/${filename}`;
  return {
    meta: { path, filename, format: "csv", sheets: [], rowCount: 2, columns, previewRows: [] },
    config: { path, sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns },
    error: null,
  };
}

function failed(filename: string, excludedColumns: string[] = []): FileEntry {
  return { ...file(filename, [], excludedColumns), error: "Could not open file: gone" };
}

function preset(fields: Partial<Preset>): Preset {
  return {
    name: "P",
    direction: "vertical",
    keepUnmatched: true,
    renameDuplicates: false,
    skipDuplicateColumns: false,
    format: "xlsx",
    matchedColumnOrder: [],
    fileColumns: [],
    joinColumns: [],
    fileOrder: [],
    savedAt: "12/16/2025",
    ...fields,
  };
}

function source(fields: Partial<PresetSource>): PresetSource {
  return {
    files: [],
    mergeDirection: "vertical",
    keepUnmatched: true,
    renameDuplicates: false,
    skipDuplicateColumns: false,
    joinColumns: [],
    format: "xlsx",
    matchedColumnOrder: [],
    ...fields,
  };
}

const names = (files: readonly FileEntry[]) => files.map((entry) => entry.meta.filename);

describe("buildPreset", () => {
  it("vertical: the matched order without any listed file's exclusions, failed files included", () => {
    const built = buildPreset(
      "Monthly",
      source({
        files: [failed("gone.csv", ["A"]), file("x.csv", ["A", "B", "C"], ["B"]), file("y.csv", ["A", "B", "C"])],
        matchedColumnOrder: ["C", "A", "B"],
        joinColumns: ["A", "A"],
        format: "csv",
        keepUnmatched: false,
      }),
      "12/16/2025",
    );
    expect(built).toEqual({
      name: "Monthly",
      direction: "vertical",
      keepUnmatched: false,
      renameDuplicates: false,
      skipDuplicateColumns: false,
      format: "csv",
      matchedColumnOrder: ["C"],
      fileColumns: [],
      joinColumns: [],
      fileOrder: ["x.csv", "y.csv"],
      savedAt: "12/16/2025",
    });
  });

  it("vertical: [C, A, B] with B excluded stores [C, A]", () => {
    const files = [file("x.csv", ["A", "B", "C"], ["B"]), file("y.csv", ["A", "B", "C"], ["B"])];
    expect(buildPreset("P", source({ files, matchedColumnOrder: ["C", "A", "B"] }), "d").matchedColumnOrder).toEqual([
      "C",
      "A",
    ]);
  });

  it.each<[string, Partial<PresetSource>, { filename: string; includedColumns: string[] }[]]>([
    [
      "the join column stays included although an earlier file keeps it",
      {
        files: [file("A.csv", ["id", "name"]), file("B.csv", ["id", "city"])],
        joinColumns: ["id", "id"],
        skipDuplicateColumns: true,
      },
      [
        { filename: "A.csv", includedColumns: ["id", "name"] },
        { filename: "B.csv", includedColumns: ["id", "city"] },
      ],
    ],
    [
      "without a join, duplicates are left out",
      {
        files: [file("A.csv", ["id", "name"]), file("B.csv", ["id", "city"])],
        joinColumns: ["", ""],
        skipDuplicateColumns: true,
      },
      [
        { filename: "A.csv", includedColumns: ["id", "name"] },
        { filename: "B.csv", includedColumns: ["city"] },
      ],
    ],
    [
      "a file without its own entry is keyed by the first entry; own exclusions are left out",
      {
        files: [file("A.csv", ["id", "name"], ["name"]), file("B.csv", ["id", "city", "name"], ["id", "city"])],
        joinColumns: ["id"],
      },
      [
        { filename: "A.csv", includedColumns: ["id"] },
        { filename: "B.csv", includedColumns: ["id", "name"] },
      ],
    ],
    [
      "failed files take no position",
      {
        files: [failed("bad.csv"), file("A.csv", ["k", "v"]), file("B.csv", ["k", "w"], ["w"])],
        joinColumns: ["k", "k"],
      },
      [
        { filename: "A.csv", includedColumns: ["k", "v"] },
        { filename: "B.csv", includedColumns: ["k"] },
      ],
    ],
  ])("side by side: %s", (_, fields, expected) => {
    const built = buildPreset("P", source({ mergeDirection: "horizontal", matchedColumnOrder: ["id"], ...fields }), "d");
    expect(built.fileColumns).toEqual(expected);
    expect(built.matchedColumnOrder).toEqual([]);
    expect(built.joinColumns).toEqual(fields.joinColumns);
  });
});

describe("the saved list", () => {
  const monthly = preset({ name: "Monthly", format: "csv" });
  const weekly = preset({ name: "Weekly" });

  it("saving under an existing name replaces it and moves it last", () => {
    const again = preset({ name: "Monthly", format: "tsv" });
    expect(presetsWithSaved([monthly, weekly], again)).toEqual([weekly, again]);
  });

  it("names are compared exactly", () => {
    const lower = preset({ name: "monthly" });
    expect(presetsWithSaved([monthly], lower)).toEqual([monthly, lower]);
  });

  it("deleting removes only that name", () => {
    expect(presetsWithout([monthly, weekly], "Monthly")).toEqual([weekly]);
    expect(presetsWithout([monthly, weekly], "monthly")).toEqual([monthly, weekly]);
  });

  it.each<[string, unknown, number]>([
    ["absent", undefined, 0],
    ["null", null, 0],
    ["not a list", { name: "x" }, 0],
    ["empty list", [], 0],
    ["a list of records", [monthly, weekly], 2],
  ])("read from the store: %s", (_, stored, count) => {
    expect(presetsFromStore(stored)).toHaveLength(count);
  });

  it("a stored record keeps its values and gains empty forms for missing fields", () => {
    expect(presetsFromStore([monthly])).toEqual([monthly]);
    expect(presetsFromStore([{ name: "Old", direction: "horizontal", format: "csv" }])).toEqual([
      preset({ name: "Old", direction: "horizontal", format: "csv", savedAt: "" }),
    ]);
  });
});

describe("presetFileOrder", () => {
  it.each<[string, Partial<Preset>, string[]]>([
    ["the saved file order", { fileOrder: ["a.csv", "b.csv"], fileColumns: [{ filename: "z.csv", includedColumns: [] }] }, ["a.csv", "b.csv"]],
    [
      "else the non-empty file names of the saved columns",
      { fileColumns: [{ filename: "z.csv", includedColumns: [] }, { filename: "", includedColumns: [] }] },
      ["z.csv"],
    ],
    ["else nothing", {}, []],
  ])("%s", (_, fields, expected) => {
    expect(presetFileOrder(preset(fields))).toEqual(expected);
  });
});

describe("matchPresetFiles", () => {
  it("takes the named files first, by trimmed lower-cased name, then the rest in order", () => {
    const saved = preset({ fileOrder: [" Sales.xlsx", "Costs.csv "] });
    const files = [file("costs.csv", ["a"]), file("other.xlsx", ["a"]), file("SALES.XLSX", ["a"])];
    expect(names(matchPresetFiles(saved, files))).toEqual(["SALES.XLSX", "costs.csv", "other.xlsx"]);
  });

  it("failed files are candidates, repeated names take the next file, missing names are passed over", () => {
    const saved = preset({ fileOrder: ["b.csv", "gone.csv", "a.csv", "a.csv"] });
    const files = [file("a.csv", ["x"]), failed("b.csv"), file("c.csv", ["x"]), file("A.csv", ["x"])];
    expect(names(matchPresetFiles(saved, files))).toEqual(["b.csv", "a.csv", "A.csv", "c.csv"]);
  });

  it("side by side: readable files at the saved positions exclude what they did not contribute", () => {
    const saved = preset({
      direction: "horizontal",
      fileOrder: ["A.csv", "B.csv"],
      fileColumns: [
        { filename: "A.csv", includedColumns: ["id", "name"] },
        { filename: "B.csv", includedColumns: ["id", "city"] },
      ],
    });
    const files = [
      failed("bad.csv", ["q"]),
      file("b.csv", ["id", "city", "zip"], ["city"]),
      file("a.csv", ["name", "id", "extra"]),
      file("c.csv", ["id"], ["id"]),
    ];
    const matched = matchPresetFiles(saved, files);
    expect(matched.map((entry) => [entry.meta.filename, entry.config.excludedColumns])).toEqual([
      ["a.csv", ["extra"]],
      ["b.csv", ["zip"]],
      ["bad.csv", ["q"]],
      ["c.csv", ["id"]],
    ]);
    // The entries given are left as they were.
    expect(files[1].config.excludedColumns).toEqual(["city"]);
  });

  it("vertical: exclusions are kept", () => {
    const saved = preset({ fileColumns: [{ filename: "a.csv", includedColumns: [] }] });
    const files = [file("a.csv", ["x", "y"], ["y"])];
    expect(matchPresetFiles(saved, files)[0].config.excludedColumns).toEqual(["y"]);
  });
});

describe("validatePreset", () => {
  const NO_FILES = "No valid files loaded.";
  const FILES_MISMATCH = "Selected files do not match saved settings";
  const COLUMNS_MISMATCH = "Columns do not match";
  const salesCosts = preset({ fileOrder: ["Sales.xlsx", "Costs.csv"] });
  const sales = file("SALES.XLSX", ["id", "amount"]);
  const costs = file("costs.csv", ["id", "cost"]);
  const other = file("other.xlsx", ["x"]);

  it.each<[string, Preset, FileEntry[], string | null]>([
    ["fits with an extra file", salesCosts, [costs, other, sales], null],
    ["no readable file", salesCosts, [], NO_FILES],
    ["a saved file missing", salesCosts, [costs], FILES_MISMATCH],
    ["no saved names fit anything", preset({}), [other], null],
    [
      "vertical: a saved column missing from the first file, although a later file has it",
      preset({ fileOrder: ["costs.csv", "SALES.XLSX"], matchedColumnOrder: ["id", "amount"] }),
      [sales, costs],
      COLUMNS_MISMATCH,
    ],
    [
      "vertical: only the first file is checked",
      preset({ fileOrder: ["SALES.XLSX", "other.xlsx"], matchedColumnOrder: ["amount", "id"] }),
      [other, sales],
      null,
    ],
    [
      "side by side: a saved included column missing",
      preset({
        direction: "horizontal",
        fileColumns: [
          { filename: "costs.csv", includedColumns: ["id", "cost"] },
          { filename: "SALES.XLSX", includedColumns: ["id", "price"] },
        ],
      }),
      [sales, costs],
      COLUMNS_MISMATCH,
    ],
    [
      "side by side: more saved files than given",
      preset({
        direction: "horizontal",
        fileColumns: [
          { filename: "", includedColumns: ["id"] },
          { filename: "", includedColumns: ["id"] },
        ],
      }),
      [sales],
      FILES_MISMATCH,
    ],
    [
      "side by side: fits in the saved order",
      preset({
        direction: "horizontal",
        fileColumns: [
          { filename: "costs.csv", includedColumns: ["id", "cost"] },
          { filename: "SALES.XLSX", includedColumns: ["amount"] },
        ],
      }),
      [sales, costs],
      null,
    ],
  ])("%s", (_, saved, readable, expected) => {
    expect(validatePreset(saved, readable)).toBe(expected);
  });
});

describe("buildApplyRequest", () => {
  const readable = [file("a.csv", ["A", "B"], ["B"]), file("b.csv", ["A", "B", "C"])];

  it.each<[string, Partial<Preset>, string[], Record<string, unknown>]>([
    [
      "vertical: the saved order, strict",
      { matchedColumnOrder: ["B", "A"], format: "csv" },
      ["x", "y"],
      {
        mergeDirection: "vertical",
        keepUnmatched: true,
        selectedUnmatchedColumns: ["A"],
        columnOrder: ["B", "A"],
        strictColumnOrder: true,
        format: "csv",
        joinColumns: ["x", "y"],
      },
    ],
    [
      "side by side: the saved join columns, not strict",
      { direction: "horizontal", joinColumns: ["A", "A"], renameDuplicates: true, skipDuplicateColumns: true },
      ["x", "y"],
      {
        mergeDirection: "horizontal",
        selectedUnmatchedColumns: ["u"],
        columnOrder: [],
        strictColumnOrder: false,
        joinColumns: ["A", "A"],
        renameDuplicates: true,
        skipDuplicateColumns: true,
      },
    ],
    [
      "side by side without saved join columns: the page's",
      { direction: "horizontal" },
      ["B", ""],
      { joinColumns: ["B", ""], selectedUnmatchedColumns: ["u"] },
    ],
  ])("%s", (_, fields, pageJoin, expected) => {
    const page = { selectedUnmatched: ["u"], joinColumns: pageJoin, matchedColumnOrder: [] };
    const request = buildApplyRequest(preset(fields), readable, page, "/out/m.csv");
    expect(request.settings).toMatchObject({
      outputPath: "/out/m.csv",
      includeHeader: true,
      deduplicate: false,
      ...expected,
    });
    expect(request.files.map((f) => f.excludedColumns)).toEqual([["B"], []]);
  });

  // January alone has amount; February alone has note.
  const months = (janExcluded: string[] = []) => [
    file("jan.csv", ["id", "name", "amount"], janExcluded),
    file("feb.csv", ["id", "name", "note"]),
  ];
  const saved = (fields: Partial<Preset> = {}) => ({ matchedColumnOrder: ["amount", "id"], ...fields });
  const written = (columns: string[], columnOrder = columns) => ({
    keepUnmatched: columns.length > 0,
    selectedUnmatchedColumns: columns,
    columnOrder,
  });

  // A saved order: the card's numbered columns, those only the first file has included.
  // Without one: what the column card shows once the setting is taken over.
  it.each<[string, Partial<Preset>, string[], string[], string[], Record<string, unknown>]>([
    ["saved order, unmatched not kept", saved({ keepUnmatched: false }), [], [], [], written(["amount", "id"])],
    ["saved order, another column selected", saved(), ["note"], [], [], written(["amount", "id"])],
    ["saved order, nothing selected", saved(), [], [], [], written(["amount", "id"])],
    ["saved order, one column excluded now", saved(), [], [], ["amount"], written(["id"], ["amount", "id"])],
    ["saved order, all excluded now", saved({ matchedColumnOrder: ["amount"] }), [], [], ["amount"], written([], ["amount"])],
    ["no saved order, unmatched not kept", { keepUnmatched: false }, ["note"], ["name", "id", "amount"], [], written(["name", "id", "amount"])],
    ["no saved order, one selected", {}, ["note"], [], [], written(["id", "name", "amount", "note"])],
    ["no saved order, none selected", {}, [], ["amount", "id"], ["name"], written(["amount", "id"])],
  ])("vertical, %s: writes exactly the columns shown", (_, fields, selectedUnmatched, matchedColumnOrder, janExcluded, expected) => {
    const page = { selectedUnmatched, joinColumns: [], matchedColumnOrder };
    const { settings } = buildApplyRequest(preset(fields), months(janExcluded), page, "/out/m.csv");
    expect(settings).toMatchObject({ ...expected, strictColumnOrder: true });
  });

  it("a setting stored by an older version, without the newer fields, applies the same way", () => {
    const [stored] = presetsFromStore([{ name: "Old", direction: "vertical", matchedColumnOrder: ["amount", "id"] }]);
    const page = { selectedUnmatched: ["note"], joinColumns: [], matchedColumnOrder: [] };
    expect(buildApplyRequest(stored, months(), page, "/out/m.xlsx").settings).toMatchObject({
      format: "xlsx",
      keepUnmatched: true,
      selectedUnmatchedColumns: ["amount", "id"],
      columnOrder: ["amount", "id"],
      strictColumnOrder: true,
    });
  });
});

describe("card texts", () => {
  it.each<[Partial<Preset>, string]>([
    [{ direction: "horizontal", format: "csv", joinColumns: ["id", ""] }, "horizontal · CSV · join on: id"],
    [{ direction: "horizontal", format: "tsv", joinColumns: ["", "id"] }, "horizontal · TSV"],
    [{ direction: "vertical", format: "xlsx", matchedColumnOrder: ["a", "b", "c"] }, "vertical · XLSX · 3 cols"],
    [{ direction: "vertical", format: "txt" }, "vertical · TXT"],
  ])("summary of %j", (fields, expected) => {
    expect(presetSummary(preset(fields))).toBe(expected);
  });
});
