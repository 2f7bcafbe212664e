import { describe, expect, it } from "vitest";
import { extensionOf, fileNameOf, hasAcceptedExtension, pathKey } from "./paths";

describe("pathKey", () => {
  it.each([
    ["C:\\Data\\Sales.XLSX", "c:/data/sales.xlsx"],
    ["c:/data/sales.xlsx", "c:/data/sales.xlsx"],
    ["/home/u/Mixed\\Case.csv", "/home/u/mixed/case.csv"],
  ])("%s -> %s", (path, key) => {
    expect(pathKey(path)).toBe(key);
  });

  it("gives the same key to one file written with other case and separators", () => {
    expect(pathKey("C:\\Reports\\Q1.csv")).toBe(pathKey("c:/reports/q1.CSV"));
  });
});

describe("accepted extensions", () => {
  it.each([
    ["/d/a.xlsx", true],
    ["/d/a.XLS", true],
    ["/d/a.csv", true],
    ["/d/a.Tsv", true],
    ["/d/a.txt", true],
    ["/d/a.ods", false],
    ["/d/a.pdf", false],
    ["/d/a.csv.bak", false],
    ["/d/noextension", false],
    ["csv", true], // a path without a dot is its own extension
    ["/d.csv/readme", false],
  ])("%s accepted: %s", (path, accepted) => {
    expect(hasAcceptedExtension(path)).toBe(accepted);
  });

  it("takes the text after the last dot of the whole path", () => {
    expect(extensionOf("/a.b/c.D")).toBe("d");
    expect(extensionOf("plain")).toBe("plain");
  });
});

describe("fileNameOf", () => {
  it.each([
    ["/home/u/data.csv", "data.csv"],
    ["C:\\Users\\u\\book.xlsx", "book.xlsx"],
    ["C:\\mixed/sep\\last.tsv", "last.tsv"],
    ["bare.txt", "bare.txt"],
  ])("%s -> %s", (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });
});
