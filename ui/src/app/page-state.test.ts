import { describe, expect, it } from "vitest";
import { entry, failed } from "../testing/entries";
import type { Preset } from "../lib/types";
import { INITIAL_PAGE_STATE, pageReducer, type PageAction, type PageState } from "./page-state";

function run(start: Partial<PageState>, ...actions: PageAction[]): PageState {
  return actions.reduce(pageReducer, { ...INITIAL_PAGE_STATE, ...start });
}

const preset: Preset = {
  name: "P",
  direction: "vertical",
  keepUnmatched: false,
  renameDuplicates: true,
  skipDuplicateColumns: true,
  format: "txt",
  matchedColumnOrder: [],
  fileColumns: [],
  joinColumns: [],
  fileOrder: [],
  savedAt: "",
};

describe("the file list", () => {
  const a = entry("/in/a.csv", ["id", "name"]);
  const b = entry("/in/b.csv", ["id", "city"]);
  const bad = failed("/in/bad.csv");

  it("appends probed files whose path is not listed yet, removes and moves by position", () => {
    const state = run({ files: [a] }, { type: "filesProbed", entries: [entry("/IN/A.csv", ["id"]), bad, b] });
    expect(state.files.map((file) => file.meta.path)).toEqual(["/in/a.csv", "/in/bad.csv", "/in/b.csv"]);
    expect(run(state, { type: "fileMoved", from: 0, to: 2 }).files.map((file) => file.meta.path)).toEqual([
      "/in/bad.csv",
      "/in/b.csv",
      "/in/a.csv",
    ]);
    expect(run(state, { type: "fileRemoved", position: 1 }).files).toEqual([a, b]);
  });

  it("addresses exclusions of one file by its position among the readable files", () => {
    const state = run(
      { files: [bad, a, b] },
      { type: "exclusionToggled", readablePos: 1, column: "city" },
      { type: "allColumnsExcluded", readablePos: 0 },
    );
    expect(state.files.map((file) => file.config.excludedColumns)).toEqual([[], ["id", "name"], ["city"]]);
    expect(run(state, { type: "allColumnsIncluded", readablePos: 0 }).files[1].config.excludedColumns).toEqual([]);
    expect(run(state, { type: "exclusionsReset" }).files.map((file) => file.config.excludedColumns)).toEqual([[], [], []]);
    expect(
      run({ files: [bad, a] }, { type: "verticalExclusionToggled", column: "id" }).files.map((file) => file.config.excludedColumns),
    ).toEqual([["id"], ["id"]]);
  });
});

describe("upkeep after the file list changed", () => {
  it("answers the same state when nothing follows, so the page is not drawn again", () => {
    const state = run({ matchedColumnOrder: ["id"], joinColumns: ["id", "id"], format: "csv" });
    const files = [entry("/in/a.csv", ["id"]), entry("/in/b.csv", ["id"])];
    expect(pageReducer(state, { type: "sharedColumnsChanged", shared: new Set(["id"]) })).toBe(state);
    expect(pageReducer(state, { type: "readableFilesChanged", readable: files })).toBe(state);
    expect(pageReducer(state, { type: "firstFormatChanged", format: "CSV" })).toBe(state);
  });

  it("keeps the user's order, follows the first file's format and resets the join columns for a new count", () => {
    const files = [entry("/in/a.xls", ["id", "x"]), entry("/in/b.csv", ["x", "id"]), entry("/in/c.csv", ["id"])];
    const state = run(
      { matchedColumnOrder: ["name", "id"], joinColumns: ["x", "x"], format: "csv" },
      { type: "sharedColumnsChanged", shared: new Set(["id", "x"]) },
      { type: "readableFilesChanged", readable: files },
      { type: "firstFormatChanged", format: "xls" },
    );
    expect(state).toMatchObject({ matchedColumnOrder: ["id", "x"], joinColumns: ["id", "id", "id"], format: "xlsx" });
  });
});

describe("a merge and the views", () => {
  it("a start clears the last outcome; the outcome stays after the end", () => {
    const started = run({ savedPath: "/old.csv", errorMessage: "old" }, { type: "mergeStarted" });
    expect(started).toMatchObject({ isMerging: true, savedPath: null, errorMessage: null });
    expect(run(started, { type: "mergeFailed", message: "boom" }, { type: "mergeEnded" })).toMatchObject({
      isMerging: false,
      errorMessage: "boom",
      savedPath: null,
    });
  });

  it.each([
    ["merge", "settings"],
    ["apply", "settings"],
    ["settings", "merge"],
  ] as const)("the settings button from the %s view shows the %s view", (from, to) => {
    expect(run({ activeTab: from }, { type: "settingsToggled" }).activeTab).toBe(to);
  });
});

describe("saved settings", () => {
  it("a taken-over setting brings its options and clears the outcome; the view stays", () => {
    const files = [entry("/in/a.csv", ["id"])];
    const state = run(
      { savedPath: "/old.csv", errorMessage: "old", activeTab: "apply", joinColumns: ["id"] },
      { type: "presetTakenOver", preset: { ...preset, matchedColumnOrder: ["id"] }, files },
    );
    expect(state).toMatchObject({
      files,
      mergeDirection: "vertical",
      keepUnmatched: false,
      renameDuplicates: true,
      skipDuplicateColumns: true,
      format: "txt",
      matchedColumnOrder: ["id"],
      joinColumns: ["id"],
      savedPath: null,
      errorMessage: null,
      activeTab: "apply",
    });
  });

  it("closing the name row empties the name; the notice shows the saved name until it ends", () => {
    const naming = run({}, { type: "presetNamingStarted" }, { type: "presetNameTyped", name: " Monthly " });
    expect(naming).toMatchObject({ isNamingPreset: true, presetName: " Monthly " });
    const saved = run(naming, { type: "presetNamingClosed" }, { type: "presetSavedNoticeShown", name: "Monthly" });
    expect(saved).toMatchObject({ isNamingPreset: false, presetName: "", savedPresetName: "Monthly" });
    expect(run(saved, { type: "presetSavedNoticeEnded" }).savedPresetName).toBeNull();
  });
});
