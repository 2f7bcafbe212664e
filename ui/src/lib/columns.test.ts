import { describe, expect, it } from "vitest";
import {
  allColumns,
  joinKeyOf,
  keptEarlierSets,
  moveItem,
  normalizeColumns,
  sharedColumns,
  unwrittenJoinKeys,
  upkeepMatchedOrder,
  verticalLists,
  verticalWriteSettings,
} from "./columns";
import { entry } from "../testing/entries";

describe("normalizeColumns", () => {
  it.each([
    [["a\t\tb"], ["a", "b"]],
    [["\tx\ty\t"], ["x", "y"]],
    [["a\tb", "c\td"], ["a\tb", "c\td"]],
    [["plain"], ["plain"]],
    [[], []],
    [["a", "b"], ["a", "b"]],
    [["\t"], []],
  ])("%j -> %j", (input, output) => {
    expect(normalizeColumns(input)).toEqual(output);
  });
});

describe("sharedColumns", () => {
  it("takes the first readable file that has columns, not an intersection", () => {
    const files = [entry("/a.csv", ["x", "y", "z"]), entry("/b.csv", ["x", "w"])];
    expect([...sharedColumns(files)]).toEqual(["x", "y", "z"]);
    expect([...sharedColumns([files[1], files[0]])]).toEqual(["x", "w"]);
  });

  it("skips a first file without columns", () => {
    const files = [entry("/empty.csv", []), entry("/b.csv", ["p", "q"])];
    expect([...sharedColumns(files)]).toEqual(["p", "q"]);
  });

  it("splits a tab-holding single header", () => {
    expect([...sharedColumns([entry("/t.csv", ["id\tname"])])]).toEqual(["id", "name"]);
  });

  it("is empty without readable columns", () => {
    expect(sharedColumns([]).size).toBe(0);
  });
});

describe("vertical lists", () => {
  const a = entry("/a.csv", ["x", "y", "z"]);
  const b = entry("/b.csv", ["x", "w"], ["y"]);

  it("matches the first file's columns and leaves the rest unmatched", () => {
    const lists = verticalLists([a, b], sharedColumns([a, b]), []);
    expect(lists.matched).toEqual(["x", "y", "z"]);
    expect(lists.unmatched).toEqual(["w"]);
    expect([...lists.excluded]).toEqual(["y"]);
  });

  it("with the files swapped matches x and w", () => {
    const lists = verticalLists([b, a], sharedColumns([b, a]), []);
    expect(lists.matched).toEqual(["x", "w"]);
    expect(lists.unmatched).toEqual(["y", "z"]);
  });

  it("follows the user's order when there is one, keeping only shared names", () => {
    const lists = verticalLists([a, b], sharedColumns([a, b]), ["z", "gone", "x", "y"]);
    expect(lists.matched).toEqual(["z", "x", "y"]);
  });

  it("lists the distinct columns in order of first appearance", () => {
    expect(allColumns([b, a, entry("/c.csv", ["w", "q"])])).toEqual(["x", "w", "y", "z", "q"]);
  });
});

describe("upkeepMatchedOrder", () => {
  it.each([
    ["starts from the shared order", [], ["A", "B", "C"], ["A", "B", "C"]],
    ["keeps the user's order", ["C", "A", "B"], ["A", "B", "C"], ["C", "A", "B"]],
    ["drops names no longer shared, appends new ones", ["C", "A", "B"], ["A", "B", "C", "D"], ["C", "A", "B", "D"]],
    ["follows a new source file", ["C", "A", "B"], ["B", "Q"], ["B", "Q"]],
    ["empties with nothing shared", ["A"], [], []],
  ])("%s", (_, previous, shared, expected) => {
    expect(upkeepMatchedOrder(previous, new Set(shared))).toEqual(expected);
  });

  it("answers the same list when nothing changes", () => {
    const previous = ["B", "A"];
    expect(upkeepMatchedOrder(previous, new Set(["A", "B"]))).toBe(previous);
  });
});

describe("moveItem", () => {
  it.each([
    [1, 3, ["A", "C", "D", "B"]],
    [3, 1, ["A", "D", "B", "C"]],
    [0, 0, ["A", "B", "C", "D"]],
    [0, 3, ["B", "C", "D", "A"]],
  ])("from %i to %i", (from, to, expected) => {
    expect(moveItem(["A", "B", "C", "D"], from, to)).toEqual(expected);
  });
});

describe("keptEarlierSets", () => {
  it("collects what earlier files keep, ignoring their exclusions and repeats within a file", () => {
    const files = [entry("/a.csv", ["id", "name"], ["name"]), entry("/b.csv", ["id", "city", "city"]), entry("/c.csv", ["city"])];
    const sets = keptEarlierSets(files).map((set) => [...set].sort());
    expect(sets).toEqual([[], ["id"], ["city", "id"]]);
  });

  it("an earlier exclusion keeps a later column from being a duplicate", () => {
    const sets = keptEarlierSets([entry("/a.csv", ["id", "name"], ["id"]), entry("/b.csv", ["id", "city"])]);
    expect(sets[1].has("id")).toBe(false);
  });
});

describe("join keys", () => {
  it.each<[string[], number, string]>([
    [["id", "code"], 1, "code"],
    [["id", ""], 1, "id"],
    [["id"], 2, "id"],
    [[], 0, ""],
  ])("join key of %j at %i", (joinColumns, position, expected) => {
    expect(joinKeyOf(joinColumns, position)).toBe(expected);
  });

  it.each<[string, string[], number, string[]]>([
    ["a later key of another name is not written", ["id", "customer_id"], 2, ["", "customer_id"]],
    ["nor one of the same name", ["id", "id", "id"], 3, ["", "id", "id"]],
    ["a later file without its own key uses the first file's", ["id", ""], 2, ["", "id"]],
    ["missing entries also fall back to the first key", ["id"], 3, ["", "id", "id"]],
    ["placed by position when the first file has no key", ["", "code"], 2, ["", ""]],
    ["no join columns at all", [], 2, ["", ""]],
    ["one file", ["id"], 1, [""]],
  ])("%s", (_, joinColumns, fileCount, expected) => {
    expect(unwrittenJoinKeys(joinColumns, fileCount)).toEqual(expected);
  });
});

describe("verticalWriteSettings", () => {
  it.each<[string[], ReturnType<typeof verticalWriteSettings>]>([
    [["b", "a"], { keepUnmatched: true, selectedUnmatchedColumns: ["b", "a"], columnOrder: ["b", "a"] }],
    [[], { keepUnmatched: false, selectedUnmatchedColumns: [], columnOrder: [] }],
  ])("%j", (included, expected) => {
    expect(verticalWriteSettings(included)).toEqual(expected);
  });
});
