import { describe, expect, it, vi } from "vitest";
import { addFiles, appendEntries, failedEntry, selectCandidates, type IntakeContext } from "./file-intake";
import { entry, meta } from "../../testing/entries";
import type { FileEntry, FileMeta } from "../../lib/types";

/** A probe whose answers the test releases one by one. */
function controlledProbe() {
  const pending: { path: string; resolve: (m: FileMeta) => void; reject: (e: unknown) => void }[] = [];
  const probe = vi.fn(
    (path: string) =>
      new Promise<FileMeta>((resolve, reject) => {
        pending.push({ path, resolve, reject });
      }),
  );
  return { probe, pending };
}

function harness(initial: FileEntry[] = [], probe: IntakeContext["probe"] = async (path) => meta(path, ["a"])) {
  let list = initial;
  const inFlight = new Set<string>();
  const context = (): IntakeContext => ({
    listed: list,
    inFlight,
    probe,
    describeError: (e) => (typeof e === "string" ? e : String(e)),
    append: (batch) => {
      list = appendEntries(list, batch);
    },
  });
  return { context, inFlight, list: () => list };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("selectCandidates", () => {
  it("keeps accepted, new, not-in-flight paths once, in order", () => {
    const listed = [entry("C:\\Data\\Listed.csv", ["a"])];
    const kept = selectCandidates(
      ["c:/data/listed.CSV", "/x/notes.pdf", "/x/noext", "/x/a.csv.bak", "/x/B.XLSX", "/x/b.xlsx", "/x/flying.tsv", "/x/c.txt"],
      listed,
      new Set(["/x/flying.tsv"]),
    );
    expect(kept).toEqual(["/x/B.XLSX", "/x/c.txt"]);
  });

  it("probes a file written once with / and once with \\ only once", () => {
    expect(selectCandidates(["C:\\d\\a.csv", "C:/d/a.csv"], [], new Set())).toEqual(["C:\\d\\a.csv"]);
  });
});

describe("appendEntries", () => {
  it("checks keys again against the list as it is now", () => {
    const current = [entry("/d/a.csv", ["x"])];
    const next = appendEntries(current, [entry("/D/A.csv", ["x"]), entry("/d/b.csv", ["y"]), entry("/d/B.csv", ["y"])]);
    expect(next.map((file) => file.meta.path)).toEqual(["/d/a.csv", "/d/b.csv"]);
  });
});

describe("failedEntry", () => {
  it("holds a placeholder meta and the error text", () => {
    expect(failedEntry("C:\\in\\broken.xlsx", "Could not open file: bad zip")).toEqual({
      meta: { path: "C:\\in\\broken.xlsx", filename: "broken.xlsx", format: "", sheets: [], rowCount: 0, columns: [], previewRows: [] },
      config: { path: "C:\\in\\broken.xlsx", sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: [] },
      error: "Could not open file: bad zip",
    });
  });
});

describe("addFiles", () => {
  it("probes one at a time and appends the whole batch after the last answer, in candidate order", async () => {
    const { probe, pending } = controlledProbe();
    const h = harness([], probe);
    const done = addFiles(["/d/1.csv", "/d/2.xlsx", "/d/3.tsv"], h.context());
    await flush();
    expect(probe).toHaveBeenCalledTimes(1);
    pending[0].resolve(meta("/d/1.csv", ["a"]));
    await flush();
    expect(probe).toHaveBeenCalledTimes(2);
    pending[1].reject("Could not open file: broken");
    await flush();
    expect(h.list()).toEqual([]);
    expect([...h.inFlight]).toEqual(["/d/1.csv", "/d/2.xlsx", "/d/3.tsv"]);
    pending[2].resolve(meta("/d/3.tsv", ["b"]));
    await done;
    expect(h.list().map((file) => [file.meta.path, file.error])).toEqual([
      ["/d/1.csv", null],
      ["/d/2.xlsx", "Could not open file: broken"],
      ["/d/3.tsv", null],
    ]);
    expect(h.inFlight.size).toBe(0);
  });

  it("keeps a path out while its probe is pending, and lets a later batch finish first", async () => {
    const { probe, pending } = controlledProbe();
    const h = harness([], probe);
    const first = addFiles(["/d/slow.csv"], h.context());
    await flush();
    const second = addFiles(["/D/SLOW.csv", "/d/quick.csv"], h.context());
    await flush();
    expect(pending.map((call) => call.path)).toEqual(["/d/slow.csv", "/d/quick.csv"]);
    pending[1].resolve(meta("/d/quick.csv", ["a"]));
    await second;
    pending[0].resolve(meta("/d/slow.csv", ["a"]));
    await first;
    expect(h.list().map((file) => file.meta.path)).toEqual(["/d/quick.csv", "/d/slow.csv"]);
  });

  it("a failed file blocks re-adding the same path", async () => {
    const h = harness([failedEntry("/d/bad.csv", "nope")]);
    const probe = vi.fn();
    await addFiles(["/d/BAD.csv"], { ...h.context(), probe });
    expect(probe).not.toHaveBeenCalled();
    expect(h.list()).toHaveLength(1);
  });

  it("turns a thrown Error into its text form", async () => {
    const h = harness([], async () => {
      throw new TypeError("boom");
    });
    await addFiles(["/d/x.csv"], h.context());
    expect(h.list()[0].error).toBe("TypeError: boom");
  });
});
