import { afterEach, expect, it, vi } from "vitest";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

async function freshFormatCount(languages: string[]) {
  vi.stubGlobal("navigator", { languages, language: languages[0] });
  return (await import("./locale")).formatCount;
}

it.each([
  [["de-DE"], "1.234.567"],
  [["C", "en-US"], "1,234,567"],
  [["fr-FR"], "1\u202f234\u202f567"],
])("languages %j group 1234567 as %s", async (languages, text) => {
  expect((await freshFormatCount(languages))(1234567)).toBe(text);
});

it("falls back to the engine's default when no preferred language is usable", async () => {
  expect((await freshFormatCount(["C"]))(12)).toBe("12");
});
