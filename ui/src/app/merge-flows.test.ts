import { beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, loadStore, saveDialog } from "../native";
import { applyPreset, editPreset, loadPresets, mergeAndSave, storePresets, type MergeState } from "./merge-flows";
import { INITIAL_PAGE_STATE, pageReducer, type PageAction, type PageState } from "./page-state";
import type { FileEntry, Preset } from "../lib/types";

vi.mock("../native", () => ({
  invoke: vi.fn(),
  saveDialog: vi.fn(),
  loadStore: vi.fn(),
  errorText: (e: unknown) => (typeof e === "string" ? e : String(e)),
}));

const invokeMock = vi.mocked(invoke);
const saveDialogMock = vi.mocked(saveDialog);
const loadStoreMock = vi.mocked(loadStore);

function file(filename: string, columns: string[], excludedColumns: string[] = []): FileEntry {
  const path = `/data/${filename}`;
  return {
    meta: { path, filename, format: filename.split(".").pop()!, sheets: [], rowCount: 2, columns, previewRows: [] },
    config: { path, sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns },
    error: null,
  };
}

const failed: FileEntry = { ...file("bad.csv", []), error: "Could not open file: gone" };

function state(fields: Partial<MergeState> = {}): MergeState {
  return {
    files: [file("a.csv", ["id", "name"]), file("b.xlsx", ["id", "city"])],
    mergeDirection: "horizontal",
    keepUnmatched: true,
    selectedUnmatched: [],
    renameDuplicates: false,
    skipDuplicateColumns: true,
    joinColumns: ["id", "id"],
    format: "csv",
    matchedColumnOrder: [],
    ...fields,
  };
}

function preset(fields: Partial<Preset>): Preset {
  return {
    name: "P",
    direction: "vertical",
    keepUnmatched: false,
    renameDuplicates: true,
    skipDuplicateColumns: false,
    format: "tsv",
    matchedColumnOrder: [],
    fileColumns: [],
    joinColumns: [],
    fileOrder: [],
    savedAt: "1/2/2026",
    ...fields,
  };
}

/** Records every action in order and keeps the page state they lead to from `start`. */
function recorder(start: Partial<PageState> = {}) {
  const actions: PageAction[] = [];
  let current: PageState = { ...INITIAL_PAGE_STATE, ...start };
  const dispatch = (action: PageAction) => {
    actions.push(action);
    current = pageReducer(current, action);
  };
  return {
    dispatch,
    actions,
    get state() {
      return current;
    },
  };
}

/** A page showing the outcome of an earlier merge in the Apply view, so that every change shows. */
const EARLIER: Partial<PageState> = {
  savedPath: "/out/earlier.csv",
  errorMessage: "earlier failure",
  activeTab: "apply",
  matchedColumnOrder: ["kept"],
  joinColumns: ["kept", "kept"],
};

beforeEach(() => {
  vi.resetAllMocks();
});

describe("mergeAndSave", () => {
  it("does nothing without a readable file", async () => {
    const page = recorder(EARLIER);
    await mergeAndSave(state({ files: [failed] }), page.dispatch);
    expect(page.actions).toEqual([]);
    expect(saveDialogMock).not.toHaveBeenCalled();
  });

  it("clears the last outcome at once and sends nothing when the dialog is cancelled", async () => {
    saveDialogMock.mockResolvedValue(null);
    const page = recorder(EARLIER);
    await mergeAndSave(state(), page.dispatch);
    expect(page.actions).toEqual([{ type: "mergeStarted" }, { type: "mergeEnded" }]);
    expect(page.state).toMatchObject({ isMerging: false, errorMessage: null, savedPath: null });
    expect(invokeMock).not.toHaveBeenCalled();
  });

  it("asks for the path, sends the readable files and shows the answered path", async () => {
    saveDialogMock.mockResolvedValue("/out/merged.csv");
    invokeMock.mockResolvedValue("/out/merged.csv");
    const page = recorder(EARLIER);
    await mergeAndSave(state({ files: [failed, file("a.csv", ["id", "name"]), file("b.xlsx", ["id", "city"])] }), page.dispatch);

    expect(saveDialogMock).toHaveBeenCalledWith({
      defaultPath: "merged.csv",
      filters: [{ name: "CSV", extensions: ["csv"] }],
    });
    expect(invokeMock).toHaveBeenCalledTimes(1);
    const [command, args] = invokeMock.mock.calls[0] as [string, { files: { path: string; excludedColumns: string[] }[]; settings: Record<string, unknown> }];
    expect(command).toBe("merge_and_export");
    expect(args.files.map((f) => [f.path, f.excludedColumns])).toEqual([
      ["/data/a.csv", []],
      ["/data/b.xlsx", ["id"]],
    ]);
    expect(args.settings).toMatchObject({ outputPath: "/out/merged.csv", mergeDirection: "horizontal", joinColumns: ["id", "id"] });
    expect(page.state).toMatchObject({ savedPath: "/out/merged.csv", errorMessage: null, isMerging: false });
  });

  it.each([
    ["the merge", "Cannot merge side-by-side: file 1 has 10 rows but file 2 has 12 rows. All files must have the same number of rows for position-based merging."],
    ["the save dialog", "Command plugin:dialog|save not allowed by ACL"],
  ])("shows the text of a failure of %s unchanged", async (what, text) => {
    if (what === "the merge") {
      saveDialogMock.mockResolvedValue("/out/m.csv");
      invokeMock.mockRejectedValue(text);
    } else {
      saveDialogMock.mockRejectedValue(text);
    }
    const page = recorder(EARLIER);
    await mergeAndSave(state(), page.dispatch);
    expect(page.state).toMatchObject({ errorMessage: text, savedPath: null, isMerging: false });
  });
});

describe("editPreset", () => {
  it("answers the refusal and changes nothing", () => {
    const page = recorder(EARLIER);
    expect(editPreset(preset({ fileOrder: ["missing.csv"] }), state(), page.dispatch)).toBe(
      "Selected files do not match saved settings",
    );
    expect(page.actions).toEqual([]);
  });

  it("takes a side-by-side setting over and shows the Merge view", () => {
    const page = recorder(EARLIER);
    const saved = preset({
      direction: "horizontal",
      fileOrder: ["b.xlsx", "a.csv"],
      fileColumns: [
        { filename: "b.xlsx", includedColumns: ["id"] },
        { filename: "a.csv", includedColumns: ["id", "name"] },
      ],
      joinColumns: ["id", "id"],
    });
    expect(editPreset(saved, state({ joinColumns: ["", ""] }), page.dispatch)).toBeNull();
    expect(page.state.files.map((f) => [f.meta.filename, f.config.excludedColumns])).toEqual([
      ["b.xlsx", ["city"]],
      ["a.csv", []],
    ]);
    expect(page.state).toMatchObject({
      mergeDirection: "horizontal",
      keepUnmatched: false,
      renameDuplicates: true,
      skipDuplicateColumns: false,
      format: "tsv",
      joinColumns: ["id", "id"],
      matchedColumnOrder: ["kept"],
      savedPath: null,
      errorMessage: null,
      activeTab: "merge",
    });
  });

  it("a vertical setting brings its column order and leaves the join columns", () => {
    const page = recorder(EARLIER);
    editPreset(preset({ matchedColumnOrder: ["name", "id"] }), state({ files: [file("a.csv", ["id", "name"])] }), page.dispatch);
    expect(page.state.matchedColumnOrder).toEqual(["name", "id"]);
    expect(page.state.joinColumns).toEqual(["kept", "kept"]);
  });
});

describe("applyPreset", () => {
  const vertical = preset({ fileOrder: ["b.xlsx", "a.csv"], matchedColumnOrder: ["id"] });

  it("answers the refusal without asking for a path", async () => {
    const page = recorder(EARLIER);
    await expect(applyPreset(vertical, state({ files: [] }), page.dispatch)).resolves.toBe("No valid files loaded.");
    expect(saveDialogMock).not.toHaveBeenCalled();
    expect(page.actions).toEqual([]);
  });

  it("merges the reordered files with the setting's own choices and stays in its view", async () => {
    saveDialogMock.mockResolvedValue("/out/merged.tsv");
    invokeMock.mockResolvedValue("/out/merged.tsv");
    const page = recorder(EARLIER);
    await expect(applyPreset(vertical, state({ selectedUnmatched: ["city"] }), page.dispatch)).resolves.toBeNull();

    expect(saveDialogMock).toHaveBeenCalledWith({ defaultPath: "merged.tsv", filters: [{ name: "TSV", extensions: ["tsv"] }] });
    const [, args] = invokeMock.mock.calls[0] as [string, { files: { path: string }[]; settings: Record<string, unknown> }];
    expect(args.files.map((f) => f.path)).toEqual(["/data/b.xlsx", "/data/a.csv"]);
    expect(args.settings).toEqual({
      outputPath: "/out/merged.tsv",
      format: "tsv",
      includeHeader: true,
      deduplicate: false,
      mergeDirection: "vertical",
      // The strict saved order is written exactly, whatever the page has selected.
      keepUnmatched: true,
      selectedUnmatchedColumns: ["id"],
      renameDuplicates: true,
      skipDuplicateColumns: false,
      joinColumns: ["id", "id"],
      columnOrder: ["id"],
      strictColumnOrder: true,
    });
    expect(page.state).toMatchObject({ savedPath: "/out/merged.tsv", activeTab: "apply", isMerging: false });
  });

  it("a cancel leaves the taken-over choices in place", async () => {
    saveDialogMock.mockResolvedValue(null);
    const page = recorder(EARLIER);
    await expect(applyPreset(vertical, state(), page.dispatch)).resolves.toBeNull();
    expect(page.state.files.map((f) => f.meta.filename)).toEqual(["b.xlsx", "a.csv"]);
    expect(page.state.format).toBe("tsv");
    expect(invokeMock).not.toHaveBeenCalled();
    expect(page.state.isMerging).toBe(false);
  });

  it("a failed merge shows its text in the banner and answers it for the card", async () => {
    saveDialogMock.mockResolvedValue("/out/merged.tsv");
    invokeMock.mockRejectedValue("Join column 'id' not found in file 2.");
    const page = recorder(EARLIER);
    await expect(applyPreset(vertical, state(), page.dispatch)).resolves.toBe("Join column 'id' not found in file 2.");
    expect(page.state).toMatchObject({ errorMessage: "Join column 'id' not found in file 2.", isMerging: false });
  });
});

describe("the settings store", () => {
  function fakeStore(fields: { get?: unknown; setFails?: string; saveFails?: string }) {
    const written: [string, unknown][] = [];
    loadStoreMock.mockResolvedValue({
      notice: null,
      get: vi.fn().mockResolvedValue(fields.get),
      set: vi.fn(async (key: string, value: unknown) => {
        if (fields.setFails) throw fields.setFails;
        written.push([key, value]);
      }),
      save: vi.fn(async () => {
        if (fields.saveFails) throw fields.saveFails;
      }),
      has: vi.fn(),
    });
    return written;
  }

  it("reads the stored list, and nothing when the store fails", async () => {
    fakeStore({ get: [preset({ name: "Monthly" })] });
    expect((await loadPresets())?.map((p) => p.name)).toEqual(["Monthly"]);
    loadStoreMock.mockRejectedValue("Permission denied (os error 13)");
    expect(await loadPresets()).toBeNull();
  });

  it("writes the whole list under presets", async () => {
    const written = fakeStore({});
    const list = [preset({ name: "A" }), preset({ name: "B" })];
    expect(await storePresets(list)).toBeNull();
    expect(written).toEqual([["presets", list]]);
    expect(loadStoreMock).toHaveBeenCalledWith("vexmar-settings.json", { defaults: {}, autoSave: false });
  });

  it.each([
    ["the set", { setFails: "store closed" }, "store closed"],
    ["the save", { saveFails: "Read-only file system (os error 30)" }, "Read-only file system (os error 30)"],
  ])("answers the text of a failure of %s", async (_, fields, text) => {
    fakeStore(fields);
    expect(await storePresets([preset({})])).toBe(text);
  });
});
