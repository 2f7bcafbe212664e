// The right column's Merge and Apply views, driven through the whole page.
import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { meta } from "../testing/entries";
import type { Preset } from "../lib/types";
import { MainPage } from "./MainPage";
import { fake, invoke, saveDialog } from "../testing/fake-native";

vi.mock("../native", () => import("../testing/fake-native"));

const probeOnly = invoke.getMockImplementation()!;

/** What `merge_and_export` was sent, and how the fake back end answers it. */
const merges: { files: { path: string; excludedColumns: string[] }[]; settings: Record<string, unknown> }[] = [];
let mergeAnswer: (outputPath: string) => Promise<string>;

beforeEach(() => {
  fake.reset();
  merges.length = 0;
  mergeAnswer = async (outputPath) => outputPath;
  invoke.mockImplementation(async (command, args) => {
    if (command !== "merge_and_export") return probeOnly(command, args);
    const request = args as (typeof merges)[number];
    merges.push(request);
    return mergeAnswer(String(request.settings.outputPath));
  });
});

afterEach(() => {
  cleanup();
  invoke.mockImplementation(probeOnly);
});

async function renderPage() {
  render(<MainPage />);
  await waitFor(() => expect(fake.dragHandlers.size).toBe(1));
}

async function drop(files: Record<string, string[]>) {
  for (const [path, columns] of Object.entries(files)) fake.probes.set(path, meta(path, columns));
  await act(async () => fake.emit({ type: "drop", paths: Object.keys(files), position: { x: 1, y: 1 } }));
  await waitFor(() => expect(screen.getAllByRole("button", { name: "Remove file" }).length).toBeGreaterThan(0));
}

function formatButton(label: string) {
  return screen.getByRole("button", { name: label, pressed: undefined });
}

const mergeButton = () => screen.getByRole("button", { name: /Merge & Save|Merging/ });

describe("Merge view", () => {
  it("one readable file shows Save as only; two also the merge method and the save-settings panel", async () => {
    await renderPage();
    expect(screen.queryByRole("region", { name: "Save as" })).not.toBeInTheDocument();
    await drop({ "/in/a.csv": ["id", "name"] });
    expect(screen.getByRole("region", { name: "Save as" })).toHaveTextContent("1 file · 3 rows");
    expect(screen.queryByRole("region", { name: "Merge method" })).not.toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Save Current Settings" })).not.toBeInTheDocument();
    await drop({ "/in/b.csv": ["name", "id"] });
    expect(screen.getByRole("region", { name: "Merge method" })).toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Save Current Settings" })).toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Save as" })).toHaveTextContent("2 files · 6 rows");
  });

  it("the output format follows the first readable file, and a chosen format stays until that changes", async () => {
    const user = userEvent.setup();
    await renderPage();
    await drop({ "/in/a.csv": ["id"] });
    expect(formatButton("CSV")).toHaveAttribute("aria-pressed", "true");
    await user.click(formatButton("TSV"));
    await drop({ "/in/b.xls": ["id"] });
    expect(formatButton("TSV")).toHaveAttribute("aria-pressed", "true");
    await user.click(screen.getAllByRole("button", { name: "Remove file" })[0]);
    expect(formatButton("XLSX")).toHaveAttribute("aria-pressed", "true");
  });

  it("side by side: join lists preselect the shared key, the hint follows the choices", async () => {
    const user = userEvent.setup();
    await renderPage();
    await drop({ "/in/a.csv": ["id", "name"], "/in/b.csv": ["name", "id"] });
    await user.click(screen.getByRole("radio", { name: /Horizontally/ }));
    const first = screen.getByRole("combobox", { name: "Join column of file 1" });
    const second = screen.getByRole("combobox", { name: "Join column of file 2" });
    expect(first).toHaveValue("id");
    expect(second).toHaveValue("id");
    expect(within(first).getAllByRole("option").map((o) => o.textContent)).toEqual(["— none —", "id", "name"]);
    expect(screen.getByText(/^Left join: all rows from file 1 are kept/)).toBeInTheDocument();
    // Without a key for file 1 the files are placed by position, whatever file 2 names.
    await user.selectOptions(first, "");
    expect(second).toHaveValue("id");
    expect(screen.getByText("No join selected — rows are placed side by side by position.")).toBeInTheDocument();
    await user.selectOptions(second, "");
    expect(screen.getByText("No join selected — rows are placed side by side by position.")).toBeInTheDocument();
    // Switching back and forth resets nothing.
    await user.click(screen.getByRole("radio", { name: /Vertically/ }));
    await user.click(screen.getByRole("radio", { name: /Horizontally/ }));
    expect(screen.getByRole("combobox", { name: "Join column of file 1" })).toHaveValue("");
  });

  it("Merge & Save sends the choices, disables itself while merging, and shows the saved file", async () => {
    const user = userEvent.setup();
    let finish!: () => void;
    mergeAnswer = (outputPath) => new Promise((resolve) => (finish = () => resolve(outputPath)));
    saveDialog.mockResolvedValue("/out/result.csv");
    await renderPage();
    await drop({ "/in/a.csv": ["id", "name"], "/in/b.csv": ["id", "city"] });
    await user.click(screen.getByRole("radio", { name: /Horizontally/ }));
    await user.click(screen.getByRole("checkbox", { name: /Do not add duplicate columns/ }));
    await user.click(mergeButton());

    expect(saveDialog).toHaveBeenCalledWith({ defaultPath: "merged.csv", filters: [{ name: "CSV", extensions: ["csv"] }] });
    await waitFor(() => expect(merges).toHaveLength(1));
    expect(mergeButton()).toBeDisabled();
    expect(mergeButton()).toHaveTextContent("Merging...");
    expect(merges[0].files.map((f) => f.excludedColumns)).toEqual([[], ["id"]]);
    expect(merges[0].settings).toMatchObject({ mergeDirection: "horizontal", skipDuplicateColumns: true, joinColumns: ["id", "id"] });

    await act(async () => finish());
    expect(mergeButton()).toBeEnabled();
    expect(mergeButton()).toHaveTextContent("Merge & Save");
    expect(await screen.findByText("File saved")).toBeInTheDocument();
    expect(screen.getByText("result.csv")).toBeInTheDocument();
  });

  it("a failed merge shows the back end's text; the next press hides it even when cancelled", async () => {
    const user = userEvent.setup();
    const text =
      "Cannot merge side-by-side: file 1 has 3 rows but file 2 has 5 rows. All files must have the same number of rows for position-based merging.";
    mergeAnswer = async () => Promise.reject(text);
    saveDialog.mockResolvedValueOnce("/out/m.xlsx").mockResolvedValueOnce(null);
    await renderPage();
    await drop({ "/in/a.csv": ["id"], "/in/b.csv": ["x"] });
    await user.click(mergeButton());
    const banner = await screen.findByRole("alert");
    expect(banner).toHaveTextContent("Something went wrong");
    expect(banner).toHaveTextContent(text);
    await user.click(mergeButton());
    await waitFor(() => expect(screen.queryByText("Something went wrong")).not.toBeInTheDocument());
    expect(merges).toHaveLength(1);
  });
});

describe("a damaged settings file", () => {
  const kept =
    "Settings file /home/ann/.config/com.vexmar.app/vexmar-settings.json was damaged (it does not parse as JSON). " +
    "It was kept as vexmar-settings.damaged-20261218-054801.json in the same folder; settings are saved anew from now on.";

  it("is told once in the banner, and changes are saved from then on", async () => {
    const user = userEvent.setup();
    fake.storeNotice = kept;
    saveDialog.mockResolvedValue(null);
    await renderPage();
    const banner = await screen.findByRole("alert");
    expect(banner).toHaveTextContent(`Something went wrong${kept}`);
    await user.click(screen.getByRole("button", { name: "Switch to dark mode" }));
    await waitFor(() => expect(fake.store.get("darkMode")).toBe(true));
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    // Gone with the next merge, and later opens of the store do not bring it back.
    await drop({ "/in/a.csv": ["A"] });
    await user.click(mergeButton());
    await waitFor(() => expect(screen.queryByRole("alert")).not.toBeInTheDocument());
    await user.click(screen.getByRole("button", { name: "Switch to light mode" }));
    await user.click(screen.getByRole("tab", { name: "Apply" }));
    await user.click(screen.getByRole("tab", { name: "Merge" }));
    await waitFor(() => expect(fake.store.get("darkMode")).toBe(false));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });
});

/** The chips of the column card shown as included, in the order shown. */
function includedChips(): string[] {
  const card = screen.getByRole("region", { name: "Columns" });
  return within(card)
    .queryAllByRole("button", { pressed: true })
    .map((chip) => chip.textContent!.replace("✓", ""));
}

describe("the column card shows what the merge writes", () => {
  const months = {
    "/in/jan.csv": ["id", "name", "amount", "region"],
    "/in/feb.csv": ["id", "name", "note"],
    "/in/mar.csv": ["id", "name", "note", "extra"],
    "/in/apr.csv": ["id", "name"],
  };

  beforeEach(() => saveDialog.mockResolvedValue("/out/m.csv"));

  it.each<[string, string[], string[]]>([
    ["stacking with no unmatched column selected", [], ["id", "name", "amount", "region"]],
    ["stacking with one unmatched column selected", ["note"], ["id", "name", "amount", "region", "note"]],
  ])("%s: the request names exactly the included chips", async (_, select, expected) => {
    const user = userEvent.setup();
    await renderPage();
    await drop(months);
    for (const column of select) await user.click(screen.getByRole("button", { name: column }));
    expect(includedChips()).toEqual(expected);
    await user.click(mergeButton());
    await waitFor(() => expect(merges).toHaveLength(1));
    expect(merges[0].settings).toMatchObject({
      keepUnmatched: true,
      selectedUnmatchedColumns: expected,
      columnOrder: expected,
      strictColumnOrder: false,
    });
  });

  it("a join that neither renames nor skips shows a later file's duplicate names as skipped and leaves them out", async () => {
    const user = userEvent.setup();
    await renderPage();
    await drop({ "/in/a.csv": ["id", "name", "amount"], "/in/b.csv": ["id", "name", "region"] });
    await user.click(screen.getByRole("radio", { name: /Horizontally/ }));
    const second = screen.getByRole("group", { name: "b.csv" });
    expect(within(second).getByText("name").closest("[title]")).toHaveAttribute("title", "Skipped (duplicate)");
    expect(includedChips()).toEqual(["id", "name", "amount", "region"]);
    await user.click(mergeButton());
    await waitFor(() => expect(merges).toHaveLength(1));
    expect(merges[0].files.map((f) => f.excludedColumns)).toEqual([[], ["id", "name"]]);

    // Renamed, they are written under new names and stay included; the second key is still only matched on.
    await user.click(screen.getByRole("checkbox", { name: /Rename duplicate columns/ }));
    expect(includedChips()).toEqual(["id", "name", "amount", "name", "region"]);
    expect(within(second).getByTitle("Join column")).toHaveTextContent(/^id$/);
  });

  it("a join on a key of another name in the later file shows that key as the join column, not included", async () => {
    const user = userEvent.setup();
    await renderPage();
    await drop({ "/in/people.csv": ["id", "name"], "/in/orders.csv": ["customer_id", "total"] });
    await user.click(screen.getByRole("radio", { name: /Horizontally/ }));
    await user.selectOptions(screen.getByRole("combobox", { name: "Join column of file 1" }), "id");
    await user.selectOptions(screen.getByRole("combobox", { name: "Join column of file 2" }), "customer_id");
    const orders = screen.getByRole("group", { name: "orders.csv" });
    expect(within(orders).getByTitle("Join column")).toHaveTextContent(/^customer_id$/);
    expect(includedChips()).toEqual(["id", "name", "total"]);
    await user.click(mergeButton());
    await waitFor(() => expect(merges).toHaveLength(1));
    expect(merges[0].settings).toMatchObject({ joinColumns: ["id", "customer_id"] });
    expect(merges[0].files.map((f) => f.excludedColumns)).toEqual([[], []]);

    // Placed by position, the same column is written again and can be toggled.
    await user.selectOptions(screen.getByRole("combobox", { name: "Join column of file 1" }), "");
    expect(within(orders).getByRole("button", { name: "customer_id" })).toHaveAttribute("aria-pressed", "true");
  });
});

describe("the error banner", () => {
  it("is brought into view when it appears and when its text changes", async () => {
    const user = userEvent.setup();
    const scrolled = vi.spyOn(Element.prototype, "scrollIntoView");
    const texts = ["Join column 'id' not found in file 2.", "Join column 'id' not found in file 1."];
    mergeAnswer = async () => Promise.reject(texts[merges.length - 1]);
    saveDialog.mockResolvedValue("/out/m.csv");
    await renderPage();
    await drop({ "/in/a.csv": ["id"], "/in/b.csv": ["x"] });
    await user.click(mergeButton());
    const banner = await screen.findByRole("alert");
    expect(scrolled.mock.contexts).toContain(banner);
    scrolled.mockClear();
    await user.click(mergeButton());
    const again = await screen.findByText(texts[1]);
    expect(again.closest("[role=alert]")).not.toBeNull();
    expect(scrolled.mock.contexts).toContain(again.closest("[role=alert]"));
    scrolled.mockRestore();
  });
});

describe("saving settings", () => {
  async function saveAs(user: ReturnType<typeof userEvent.setup>, typed: string) {
    await user.click(screen.getByRole("button", { name: "Save settings" }));
    const field = screen.getByRole("textbox", { name: "Settings name" });
    expect(field).toHaveFocus();
    await user.type(field, `${typed}{Enter}`);
  }

  it("names, saves and confirms for 2.5 s; a save under the same name replaces the setting", async () => {
    const user = userEvent.setup();
    await renderPage();
    await drop({ "/in/a.csv": ["A", "B", "C"], "/in/b.csv": ["A", "B", "C"] });
    await saveAs(user, "  Monthly ");
    expect(await screen.findByRole("status")).toHaveTextContent("Saved as Monthly");
    expect(screen.queryByRole("textbox", { name: "Settings name" })).not.toBeInTheDocument();
    await waitFor(() => expect((fake.store.get("presets") as Preset[]).map((p) => p.name)).toEqual(["Monthly"]));
    // The confirmation stands in place of the button for 2.5 s.
    await waitFor(() => expect(screen.queryByRole("status")).not.toBeInTheDocument(), { timeout: 3000 });
    await user.click(screen.getByRole("radio", { name: /Horizontally/ }));
    await user.click(screen.getByRole("radio", { name: /Vertically/ }));
    await saveAs(user, "Monthly");
    await waitFor(() => expect(fake.storeSaves).toBe(2));
    expect((fake.store.get("presets") as Preset[]).map((p) => p.name)).toEqual(["Monthly"]);
    const saved = (fake.store.get("presets") as Preset[])[0];
    expect(saved).toMatchObject({ direction: "vertical", format: "csv", matchedColumnOrder: ["A", "B", "C"], fileOrder: ["a.csv", "b.csv"] });
  });

  it("a blank name cannot be saved; Escape and Cancel close the row", async () => {
    const user = userEvent.setup();
    await renderPage();
    await drop({ "/in/a.csv": ["A"], "/in/b.csv": ["A"] });
    await user.click(screen.getByRole("button", { name: "Save settings" }));
    await user.type(screen.getByRole("textbox", { name: "Settings name" }), "   {Enter}");
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    expect(fake.storeSaves).toBe(0);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("textbox")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Save settings" }));
    expect(screen.getByRole("textbox", { name: "Settings name" })).toHaveValue("");
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.getByRole("button", { name: "Save settings" })).toBeInTheDocument();
  });

  it("after a save the list is the store's, with what another window saved meanwhile", async () => {
    const user = userEvent.setup();
    await renderPage();
    await drop({ "/in/a.csv": ["A"], "/in/b.csv": ["A"] });
    const weekly = { name: "Weekly", direction: "vertical", format: "csv" };
    // The shell merges the page's list into the file, which another window wrote meanwhile.
    fake.onSave = () => fake.store.set("presets", [weekly, ...(fake.store.get("presets") as Preset[])]);
    await saveAs(user, "Monthly");
    expect(await screen.findByRole("status")).toHaveTextContent("Saved as Monthly");
    await user.click(screen.getByRole("tab", { name: "Apply" }));
    expect(screen.getAllByRole("article").map((card) => card.getAttribute("aria-label"))).toEqual(["Weekly", "Monthly"]);
  });

  it("a store that cannot be written shows its text in the banner instead of the confirmation", async () => {
    const user = userEvent.setup();
    await renderPage();
    await drop({ "/in/a.csv": ["A"], "/in/b.csv": ["A"] });
    fake.storeFails = true;
    await saveAs(user, "Monthly");
    const banner = await screen.findByRole("alert");
    expect(banner).toHaveTextContent("Command plugin:store|load not allowed by ACL");
    expect(screen.queryByText(/Saved as/)).not.toBeInTheDocument();
    // The list still changes for this run.
    await user.click(screen.getByRole("tab", { name: "Apply" }));
    expect(screen.getByRole("article", { name: "Monthly" })).toBeInTheDocument();
  });
});

describe("Apply view", () => {
  const sideBySide: Preset = {
    name: "Join",
    direction: "horizontal",
    keepUnmatched: true,
    renameDuplicates: false,
    skipDuplicateColumns: true,
    format: "csv",
    matchedColumnOrder: [],
    fileColumns: [
      { filename: "Sales.xlsx", includedColumns: ["id", "amount"] },
      { filename: "Costs.csv", includedColumns: ["id", "cost"] },
    ],
    joinColumns: ["id", "id"],
    fileOrder: ["Sales.xlsx", "Costs.csv"],
    savedAt: "12/16/2025",
  };
  const ordered: Preset = {
    ...sideBySide,
    name: "Ordered",
    direction: "vertical",
    format: "tsv",
    fileColumns: [],
    joinColumns: [],
    matchedColumnOrder: ["cost", "id"],
    fileOrder: ["Costs.csv"],
  };

  async function openApply(presets: Preset[], files: Record<string, string[]>) {
    fake.store.set("presets", presets);
    await renderPage();
    if (Object.keys(files).length > 0) await drop(files);
    await userEvent.click(screen.getByRole("tab", { name: "Apply" }));
  }

  it("without saved settings it says how to make one", async () => {
    await openApply([], {});
    expect(screen.getByText("No saved settings yet.")).toBeInTheDocument();
    expect(screen.getByText('Go to the Merge tab and click "Save settings" to save a configuration.')).toBeInTheDocument();
  });

  it("cards show their meta line and open one at a time with their details", async () => {
    const user = userEvent.setup();
    await openApply([sideBySide, ordered], {});
    const join = screen.getByRole("article", { name: "Join" });
    const order = screen.getByRole("article", { name: "Ordered" });
    expect(join).toHaveTextContent("horizontal · CSV · join on: id · 12/16/2025");
    expect(order).toHaveTextContent("vertical · TSV · 2 cols · 12/16/2025");
    await user.click(within(join).getByRole("button", { expanded: false }));
    expect(join).toHaveTextContent("Main file — Sales.xlsx");
    expect(join).toHaveTextContent("File 2 — Costs.csv");
    expect(within(join).getAllByTitle("Join column").map((chip) => chip.textContent)).toEqual(["id", "id"]);
    await user.click(within(order).getByText("Ordered"));
    expect(join).not.toHaveTextContent("Main file");
    expect(order).toHaveTextContent("1cost2id");
    // Buttons in the header do not toggle the card.
    await user.click(within(order).getByRole("button", { name: "Edit" }));
    expect(within(order).getByRole("button", { expanded: true })).toBeInTheDocument();
  });

  it("refuses settings that do not fit, on the card", async () => {
    const user = userEvent.setup();
    await openApply([sideBySide, ordered], { "/in/costs.csv": ["id", "price"] });
    const join = screen.getByRole("article", { name: "Join" });
    await user.click(within(join).getByRole("button", { name: "Apply" }));
    expect(await within(join).findByRole("alert")).toHaveTextContent("Selected files do not match saved settings");
    const order = screen.getByRole("article", { name: "Ordered" });
    await user.click(within(order).getByRole("button", { name: "Edit" }));
    expect(within(order).getByRole("alert")).toHaveTextContent("Columns do not match");
    expect(saveDialog).not.toHaveBeenCalled();
  });

  it("Edit takes the setting over and shows the Merge view", async () => {
    const user = userEvent.setup();
    await openApply([sideBySide], { "/in/costs.csv": ["id", "cost", "x"], "/in/sales.xlsx": ["id", "amount"] });
    await user.click(screen.getByRole("button", { name: "Edit" }));
    expect(screen.getByRole("tab", { name: "Merge" })).toHaveAttribute("aria-selected", "true");
    expect(screen.getByRole("radio", { name: /Horizontally/ })).toHaveAttribute("aria-checked", "true");
    expect(screen.getByRole("checkbox", { name: /Do not add duplicate columns/ })).toHaveAttribute("aria-checked", "true");
    expect(screen.getByRole("combobox", { name: "Join column of file 1" })).toHaveValue("id");
    // The files now stand in the saved order, so the first one's format decides.
    expect(formatButton("XLSX")).toHaveAttribute("aria-pressed", "true");
    expect(screen.getAllByText(/^(sales\.xlsx|costs\.csv)$/).map((el) => el.textContent)[0]).toBe("sales.xlsx");
  });

  it("Apply merges at once with the saved choices and stays in the Apply view", async () => {
    const user = userEvent.setup();
    saveDialog.mockResolvedValue("/out/merged.tsv");
    await openApply([ordered], { "/in/other.csv": ["id", "cost", "more"], "/in/costs.csv": ["id", "cost"] });
    await user.click(screen.getByRole("button", { name: "Apply" }));
    await waitFor(() => expect(merges).toHaveLength(1));
    expect(saveDialog).toHaveBeenCalledWith({ defaultPath: "merged.tsv", filters: [{ name: "TSV", extensions: ["tsv"] }] });
    expect(merges[0].files.map((f) => f.path)).toEqual(["/in/costs.csv", "/in/other.csv"]);
    expect(merges[0].settings).toMatchObject({ format: "tsv", columnOrder: ["cost", "id"], strictColumnOrder: true });
    expect(screen.getByRole("tab", { name: "Apply" })).toHaveAttribute("aria-selected", "true");
    expect(await screen.findByText("File saved")).toBeInTheDocument();
  });

  // January alone has amount, February alone has note.
  const months = { "/in/jan.csv": ["id", "name", "amount"], "/in/feb.csv": ["id", "name", "note"] };

  it("Apply of a saved order writes exactly the card's numbered columns, those only the first file has too", async () => {
    const user = userEvent.setup();
    saveDialog.mockResolvedValue("/out/months.csv");
    // As an older version stored it: no file order, no duplicate options.
    fake.store.set("presets", [
      { name: "Months", direction: "vertical", keepUnmatched: false, format: "csv", matchedColumnOrder: ["amount", "id"], savedAt: "1/2/2025" },
    ]);
    await renderPage();
    await drop(months);
    await user.click(screen.getByRole("tab", { name: "Apply" }));
    const card = screen.getByRole("article", { name: "Months" });
    await user.click(within(card).getByRole("button", { expanded: false }));
    expect(card).toHaveTextContent("1amount2id");
    await user.click(within(card).getByRole("button", { name: "Apply" }));
    await waitFor(() => expect(merges).toHaveLength(1));
    expect(merges[0].settings).toMatchObject({
      keepUnmatched: true,
      selectedUnmatchedColumns: ["amount", "id"],
      columnOrder: ["amount", "id"],
      strictColumnOrder: true,
    });
  });

  it("Apply without a saved order writes exactly the chips the column card shows included", async () => {
    const user = userEvent.setup();
    saveDialog.mockResolvedValue("/out/months.csv");
    await openApply([{ ...ordered, name: "Plain", keepUnmatched: false, matchedColumnOrder: [], fileOrder: [] }], months);
    const card = screen.getByRole("article", { name: "Plain" });
    await user.click(within(card).getByRole("button", { expanded: false }));
    expect(card).toHaveTextContent("No column order saved.");
    await user.click(within(card).getByRole("button", { name: "Apply" }));
    await waitFor(() => expect(merges).toHaveLength(1));
    expect(includedChips()).toEqual(["id", "name", "amount"]);
    expect(merges[0].settings).toMatchObject({
      keepUnmatched: true,
      selectedUnmatchedColumns: includedChips(),
      columnOrder: includedChips(),
    });
  });

  it("a delete the store cannot keep is reported in the Merge view's banner; the card still goes", async () => {
    const user = userEvent.setup();
    await openApply([sideBySide, ordered], {});
    fake.storeFails = true;
    const join = screen.getByRole("article", { name: "Join" });
    await user.click(within(join).getByRole("button", { expanded: false }));
    await user.click(within(join).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.queryByRole("article", { name: "Join" })).not.toBeInTheDocument());
    await user.click(screen.getByRole("tab", { name: "Merge" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Command plugin:store|load not allowed by ACL");
  });

  it("lists what another window saved each time it is shown", async () => {
    const user = userEvent.setup();
    await openApply([ordered], {});
    expect(screen.getAllByRole("article").map((card) => card.getAttribute("aria-label"))).toEqual(["Ordered"]);
    fake.store.set("presets", [ordered, sideBySide]);
    await user.click(screen.getByRole("tab", { name: "Merge" }));
    await user.click(screen.getByRole("tab", { name: "Apply" }));
    expect(await screen.findByRole("article", { name: "Join" })).toBeInTheDocument();
  });

  it("Delete removes the setting at once and stores the list", async () => {
    const user = userEvent.setup();
    await openApply([sideBySide, ordered], {});
    const join = screen.getByRole("article", { name: "Join" });
    await user.click(within(join).getByRole("button", { expanded: false }));
    await user.click(within(join).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.queryByRole("article", { name: "Join" })).not.toBeInTheDocument());
    expect((fake.store.get("presets") as Preset[]).map((p) => p.name)).toEqual(["Ordered"]);
  });
});
