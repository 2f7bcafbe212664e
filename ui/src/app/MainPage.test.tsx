import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { meta } from "../testing/entries";
import { MainPage } from "./MainPage";
import type { DragDropEvent } from "../native";
import { fake, invoke, loadStore, onDragDropEvent, openDialog, saveDialog } from "../testing/fake-native";
import { chipCentreX, installLayout, rowCentreY } from "../testing/layout";

vi.mock("../native", () => import("../testing/fake-native"));

function probeAnswers(entries: Record<string, string[] | string>) {
  for (const [path, answer] of Object.entries(entries)) {
    fake.probes.set(path, typeof answer === "string" ? answer : meta(path, answer));
  }
}

async function renderPage() {
  const view = render(<MainPage />);
  // The drag-and-drop subscription stands once the page has settled.
  await waitFor(() => expect(fake.dragHandlers.size).toBe(1));
  return view;
}

async function drop(paths: string[]) {
  await act(async () => fake.emit({ type: "drop", paths, position: { x: 10, y: 10 } }));
}

function fileRows() {
  return within(screen.getByRole("list", { name: "Files" })).queryAllByRole("listitem");
}

function rowNames() {
  return fileRows().map((row) => row.querySelector(".file-name")?.textContent);
}

beforeEach(() => {
  fake.reset();
  document.documentElement.removeAttribute("data-theme");
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("theme", () => {
  it.each([
    ["stored true gives dark", true, "dark"],
    ["stored 1 gives dark", 1, "dark"],
    ["stored false gives light", false, "light"],
    ["stored empty text gives light", "", "light"],
    ["missing gives light", undefined, "light"],
  ])("%s", async (_, stored, theme) => {
    if (stored !== undefined) fake.store.set("darkMode", stored);
    await renderPage();
    await waitFor(() => expect(document.documentElement.getAttribute("data-theme")).toBe(theme));
  });

  it("a store that cannot be opened leaves the attribute unset", async () => {
    fake.storeFails = true;
    await renderPage();
    await act(async () => {});
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
    expect(screen.getByRole("button", { name: "Switch to dark mode" })).toBeInTheDocument();
  });

  it("the toggle switches at once, writes a boolean and saves", async () => {
    const user = userEvent.setup();
    await renderPage();
    await waitFor(() => expect(document.documentElement.getAttribute("data-theme")).toBe("light"));
    await user.click(screen.getByRole("button", { name: "Switch to dark mode" }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    await waitFor(() => expect(fake.storeSaves).toBe(1));
    expect(fake.store.get("darkMode")).toBe(true);
    await user.click(screen.getByRole("button", { name: "Switch to light mode" }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    await waitFor(() => expect(fake.store.get("darkMode")).toBe(false));
  });

  it("a toggle made before the stored theme is read is not undone by the read", async () => {
    const user = userEvent.setup();
    // The first open answers late, with the value stored before the toggle.
    let openStore!: () => void;
    const storedBefore = { notice: null, get: async () => false as never, set: async () => {}, save: async () => {}, has: async () => true };
    loadStore.mockImplementationOnce(() => new Promise((resolve) => (openStore = () => resolve(storedBefore))));
    await renderPage();
    await user.click(screen.getByRole("button", { name: "Switch to dark mode" }));
    await act(async () => openStore());
    await act(async () => {});
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(screen.getByRole("button", { name: "Switch to light mode" })).toBeInTheDocument();
  });

  it("a failing store still switches the theme for this run", async () => {
    const user = userEvent.setup();
    fake.storeFails = true;
    await renderPage();
    await user.click(screen.getByRole("button", { name: "Switch to dark mode" }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  });
});

describe("views", () => {
  it("the settings button opens the settings view and, pressed again, the Merge view", async () => {
    const user = userEvent.setup();
    await renderPage();
    const merge = screen.getByRole("tab", { name: "Merge" });
    const apply = screen.getByRole("tab", { name: "Apply" });
    expect(merge).toHaveAttribute("aria-selected", "true");
    await user.click(apply);
    expect(apply).toHaveAttribute("aria-selected", "true");
    await user.click(screen.getByRole("button", { name: "Settings" }));
    expect(merge).toHaveAttribute("aria-selected", "false");
    expect(apply).toHaveAttribute("aria-selected", "false");
    expect(screen.getByRole("button", { name: "Settings" })).toHaveAttribute("aria-pressed", "true");
    await user.click(screen.getByRole("button", { name: "Settings" }));
    expect(merge).toHaveAttribute("aria-selected", "true");
  });
});

describe("file intake", () => {
  it("browsing adds the chosen files with their counts; a failed file shows a red row", async () => {
    const user = userEvent.setup();
    probeAnswers({ "/in/sales.csv": ["id", "name"], "/in/broken.xlsx": "Could not open file: bad zip" });
    fake.probes.set("/in/big.tsv", { ...meta("/in/big.tsv", ["a\tb\tc"]), rowCount: 1234567 });
    openDialog.mockResolvedValue(["/in/sales.csv", "/in/broken.xlsx", "/in/big.tsv", "/in/notes.pdf"]);
    await renderPage();
    await user.click(screen.getByRole("button", { name: /drop files here/i }));
    await waitFor(() => expect(fileRows()).toHaveLength(3));
    expect(openDialog).toHaveBeenCalledWith({
      multiple: true,
      filters: [{ name: "Data Files", extensions: ["xlsx", "xls", "csv", "tsv", "txt"] }],
    });
    const [sales, broken, big] = fileRows();
    expect(within(sales).getByText("3 rows · 2 cols")).toBeInTheDocument();
    expect(within(sales).getByText("csv")).toBeInTheDocument();
    expect(broken).toHaveClass("is-failed");
    expect(within(broken).getByText("?")).toBeInTheDocument();
    expect(within(broken).getByText("broken.xlsx")).toBeInTheDocument();
    expect(within(broken).getByText("Could not open file: bad zip")).toBeInTheDocument();
    // The column count is the answer's, before the tab split.
    expect(within(big).getByText("1,234,567 rows · 1 cols")).toBeInTheDocument();
    expect(screen.getByText("(3)")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Add more files" })).toBeInTheDocument();
    expect(invoke.mock.calls.filter(([command]) => command === "parse_file")).toHaveLength(3);
  });

  it("a cancelled dialog adds nothing", async () => {
    const user = userEvent.setup();
    openDialog.mockResolvedValue(null);
    await renderPage();
    await user.click(screen.getByRole("button", { name: /drop files here/i }));
    expect(invoke).not.toHaveBeenCalled();
    expect(screen.queryByRole("list", { name: "Files" })).not.toBeInTheDocument();
  });

  it("a failed dialog falls back to the web view's chooser, which hands over bare names", async () => {
    const user = userEvent.setup();
    openDialog.mockRejectedValue("Command plugin:dialog|open not allowed by ACL");
    const chooserClick = vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(() => {});
    probeAnswers({ "report.csv": ["x"] });
    const { container } = await renderPage();
    await user.click(screen.getByRole("button", { name: /drop files here/i }));
    await waitFor(() => expect(chooserClick).toHaveBeenCalledTimes(1));
    const chooser = container.querySelector<HTMLInputElement>('input[type="file"]')!;
    expect(chooser).toHaveAttribute("accept", ".xlsx,.xls,.csv,.tsv,.txt");
    expect(chooser.multiple).toBe(true);
    await user.upload(chooser, new File(["x\n1\n"], "report.csv", { type: "text/csv" }));
    await waitFor(() => expect(rowNames()).toEqual(["report.csv"]));
    expect(invoke).toHaveBeenCalledWith("parse_file", { path: "report.csv" });
    expect(chooser.value).toBe("");
  });

  const enter: DragDropEvent = { type: "enter", paths: ["/in/a.csv"], position: { x: 1, y: 1 } };
  const over: DragDropEvent = { type: "over", position: { x: 2, y: 2 } };
  const leave: DragDropEvent = { type: "leave" };
  const dropNothing: DragDropEvent = { type: "drop", paths: [], position: { x: 1, y: 1 } };
  it.each([
    { events: [enter], framed: true },
    { events: [enter, over], framed: true },
    { events: [enter, leave], framed: false },
    { events: [enter, over, dropNothing], framed: false },
    { events: [over], framed: false },
  ])("the page's edges are framed after $events.length window drag event(s): $framed", async ({ events, framed }) => {
    const { container } = await renderPage();
    for (const event of events) await act(async () => fake.emit(event));
    const frame = container.querySelector("#app-content > .drag-frame");
    expect(frame?.classList.contains("is-shown")).toBe(framed);
    expect(screen.queryByText("Release to add files") !== null).toBe(framed);
  });

  it("window drag events light the zone and a drop adds the files", async () => {
    probeAnswers({ "/in/a.csv": ["x"], "/in/b.csv": ["y"] });
    const { container } = await renderPage();
    await act(async () => fake.emit({ type: "enter", paths: ["/in/b.csv"], position: { x: 1, y: 1 } }));
    expect(screen.getByText("Release to add files")).toBeInTheDocument();
    expect(container.querySelector("#app-content > .drag-frame")).toHaveClass("is-shown");
    await act(async () => fake.emit({ type: "leave" }));
    expect(container.querySelector("#app-content > .drag-frame")).not.toHaveClass("is-shown");
    expect(screen.getByText("Drop files here")).toBeInTheDocument();
    await drop(["/in/a.csv", "/in/b.csv"]);
    await waitFor(() => expect(rowNames()).toEqual(["a.csv", "b.csv"]));
    expect(container.querySelector("#app-content > .drag-frame")).not.toHaveClass("is-shown");
    // The compact zone answers a drag the same way.
    await act(async () => fake.emit({ type: "enter", paths: [], position: { x: 1, y: 1 } }));
    expect(screen.getByRole("button", { name: "Release to add files" })).toBeInTheDocument();
    await act(async () => fake.emit({ type: "drop", paths: [], position: { x: 1, y: 1 } }));
    expect(screen.getByRole("button", { name: "Add more files" })).toBeInTheDocument();
  });

  it("the subscription is renewed with the list, never doubled, and ended with the page", async () => {
    probeAnswers({ "/in/a.csv": ["x"], "/in/b.csv": ["y"] });
    const { unmount } = await renderPage();
    const subscriptions = onDragDropEvent.mock.calls.length;
    await drop(["/in/a.csv"]);
    await waitFor(() => expect(fileRows()).toHaveLength(1));
    await waitFor(() => expect(onDragDropEvent.mock.calls.length).toBeGreaterThan(subscriptions));
    await waitFor(() => expect(fake.dragHandlers.size).toBe(1));
    await drop(["/in/b.csv"]);
    await waitFor(() => expect(rowNames()).toEqual(["a.csv", "b.csv"]));
    unmount();
    await waitFor(() => expect(fake.dragHandlers.size).toBe(0));
  });

  it("without a drag-and-drop subscription browsing still works", async () => {
    const user = userEvent.setup();
    onDragDropEvent.mockRejectedValueOnce("Command plugin:event|listen not allowed by ACL");
    probeAnswers({ "/in/a.csv": ["x"] });
    openDialog.mockResolvedValue("/in/a.csv");
    render(<MainPage />);
    await user.click(screen.getByRole("button", { name: /drop files here/i }));
    await waitFor(() => expect(rowNames()).toEqual(["a.csv"]));
  });

  it("a listed path dropped again with other case and separators adds nothing", async () => {
    probeAnswers({ "C:\\In\\A.csv": ["x"] });
    await renderPage();
    await drop(["C:\\In\\A.csv"]);
    await waitFor(() => expect(fileRows()).toHaveLength(1));
    await drop(["c:/in/a.CSV"]);
    await act(async () => {});
    expect(fileRows()).toHaveLength(1);
    expect(invoke.mock.calls.filter(([command]) => command === "parse_file")).toHaveLength(1);
  });

  it("a failed file blocks re-adding its path until it is removed", async () => {
    const user = userEvent.setup();
    probeAnswers({ "/in/bad.csv": "Could not open file: denied" });
    await renderPage();
    await drop(["/in/bad.csv"]);
    await waitFor(() => expect(fileRows()).toHaveLength(1));
    await drop(["/in/bad.csv"]);
    expect(invoke.mock.calls.filter(([command]) => command === "parse_file")).toHaveLength(1);
    await user.click(screen.getByRole("button", { name: "Remove file" }));
    expect(screen.queryByRole("list", { name: "Files" })).not.toBeInTheDocument();
    expect(screen.getByText("Drop files here")).toBeInTheDocument();
    await drop(["/in/bad.csv"]);
    await waitFor(() => expect(fileRows()).toHaveLength(1));
  });

  it("removal takes the row's own entry", async () => {
    const user = userEvent.setup();
    probeAnswers({ "/in/1.csv": ["a"], "/in/2.csv": ["b"], "/in/3.csv": ["c"] });
    await renderPage();
    await drop(["/in/1.csv", "/in/2.csv", "/in/3.csv"]);
    await waitFor(() => expect(fileRows()).toHaveLength(3));
    await user.click(within(fileRows()[1]).getByRole("button", { name: "Remove file" }));
    expect(rowNames()).toEqual(["1.csv", "3.csv"]);
  });
});

describe("keyboard focus on removal", () => {
  const removeButton = (row: number) => within(fileRows()[row]).getByRole("button", { name: "Remove file" });

  it("goes to the next file's remove button, the previous one's after the last, then to the drop zone", async () => {
    const user = userEvent.setup();
    probeAnswers({ "/in/1.csv": ["a"], "/in/2.csv": ["b"], "/in/3.csv": ["c"] });
    await renderPage();
    await drop(["/in/1.csv", "/in/2.csv", "/in/3.csv"]);
    await waitFor(() => expect(fileRows()).toHaveLength(3));

    removeButton(1).focus();
    await user.keyboard("{Enter}");
    expect(rowNames()).toEqual(["1.csv", "3.csv"]);
    expect(removeButton(1)).toHaveFocus();

    await user.keyboard(" ");
    expect(rowNames()).toEqual(["1.csv"]);
    expect(removeButton(0)).toHaveFocus();

    await user.keyboard("{Enter}");
    expect(screen.queryByRole("list", { name: "Files" })).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Drop files here or click to browse" })).toHaveFocus();
  });
});

describe("row reordering by the grip", () => {
  async function threeFiles() {
    probeAnswers({ "/in/1.csv": ["a"], "/in/2.csv": ["b"], "/in/3.csv": ["c"] });
    await renderPage();
    await drop(["/in/1.csv", "/in/2.csv", "/in/3.csv"]);
    await waitFor(() => expect(fileRows()).toHaveLength(3));
  }

  const grip = (row: number) => fileRows()[row].querySelector(".file-grip")!;

  it("dragging the first row onto the third gives second, third, first", async () => {
    installLayout();
    await threeFiles();
    fireEvent.pointerDown(grip(0), { button: 0, pointerId: 1, clientY: rowCentreY(0) });
    fireEvent.pointerMove(grip(0), { pointerId: 1, clientY: rowCentreY(2) });
    expect(fileRows()[0]).toHaveClass("is-dragged");
    expect(fileRows()[2]).toHaveClass("is-drop-target");
    fireEvent.pointerUp(grip(0), { pointerId: 1, clientY: rowCentreY(2) });
    expect(rowNames()).toEqual(["2.csv", "3.csv", "1.csv"]);
  });

  it("a release outside every row uses the last row under the pointer", async () => {
    installLayout();
    await threeFiles();
    fireEvent.pointerDown(grip(2), { button: 0, pointerId: 1, clientY: rowCentreY(2) });
    fireEvent.pointerMove(grip(2), { pointerId: 1, clientY: rowCentreY(1) });
    fireEvent.pointerMove(grip(2), { pointerId: 1, clientY: 900 });
    fireEvent.pointerUp(grip(2), { pointerId: 1, clientY: 900 });
    expect(rowNames()).toEqual(["1.csv", "3.csv", "2.csv"]);
  });

  it("press and release over the starting row changes nothing", async () => {
    installLayout();
    await threeFiles();
    fireEvent.pointerDown(grip(1), { button: 0, pointerId: 1, clientY: rowCentreY(1) });
    fireEvent.pointerMove(grip(1), { pointerId: 1, clientY: rowCentreY(1) + 5 });
    fireEvent.pointerUp(grip(1), { pointerId: 1, clientY: rowCentreY(1) + 5 });
    expect(rowNames()).toEqual(["1.csv", "2.csv", "3.csv"]);
    expect(fileRows()[1]).not.toHaveClass("is-dragged");
  });
});

describe("vertical column view", () => {
  function chip(name: string) {
    return screen.getByRole("button", { name: new RegExp(`^(✓)?${name}$`) });
  }

  async function twoFiles(extra: Record<string, string[] | string> = {}) {
    probeAnswers({ "/in/a.csv": ["x", "y", "z"], "/in/b.csv": ["x", "w", "v"], ...extra });
    await renderPage();
    await drop(["/in/a.csv", "/in/b.csv", ...Object.keys(extra)]);
    await waitFor(() => expect(fileRows()).toHaveLength(2 + Object.keys(extra).length));
  }

  const matchedNames = () => Array.from(document.querySelectorAll(".vertical-chip"), (el) => el.textContent);

  it("matches the first file's columns and offers the others as unmatched", async () => {
    await twoFiles();
    expect(screen.getByText(/^Matched columns/)).toHaveTextContent("Matched columns 3");
    expect(screen.getByText(/^Unmatched columns/)).toHaveTextContent("Unmatched columns 2");
    expect(matchedNames()).toEqual(["x", "y", "z"]);
    expect(chip("x")).toHaveAttribute("title", "Click to exclude · drag to reorder");
    expect(chip("w")).toHaveAttribute("title", "Click to include");
  });

  it("a click on a matched chip excludes it in every listed file; Reset clears them", async () => {
    const user = userEvent.setup();
    await twoFiles({ "/in/broken.csv": "Could not open file: x" });
    await user.click(chip("y"));
    expect(chip("y")).toHaveAttribute("title", "Click to include · drag to reorder");
    expect(chip("y")).toHaveClass("is-excluded-quiet");
    await user.click(chip("y"));
    expect(chip("y")).toHaveClass("is-included");
    await user.click(chip("z"));
    await user.click(screen.getByRole("button", { name: "Reset" }));
    expect(chip("z")).toHaveClass("is-included");
    expect(screen.queryByRole("button", { name: "Reset" })).not.toBeInTheDocument();
  });

  it("selecting unmatched columns shows the hint; All and None replace the selection", async () => {
    const user = userEvent.setup();
    await twoFiles();
    await user.click(chip("w"));
    expect(chip("w")).toHaveTextContent("✓w");
    expect(chip("w")).toHaveAttribute("title", "Click to exclude");
    expect(screen.getByText("1 of 2 unmatched columns will be included")).toBeInTheDocument();
    await user.click(chip("w"));
    expect(screen.queryByText(/will be included/)).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "All" }));
    expect(screen.getByText("2 of 2 unmatched columns will be included")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "None" }));
    expect(screen.queryByText(/will be included/)).not.toBeInTheDocument();
  });

  it("the hint counts the selection as stored after its file is removed", async () => {
    const user = userEvent.setup();
    await twoFiles({ "/in/c.csv": ["x", "q"] });
    await user.click(chip("w"));
    await user.click(chip("q"));
    expect(screen.getByText("2 of 3 unmatched columns will be included")).toBeInTheDocument();
    await user.click(within(fileRows()[1]).getByRole("button", { name: "Remove file" }));
    expect(screen.getByText("2 of 1 unmatched column will be included")).toBeInTheDocument();
  });

  it("every file failing shows no columns in common", async () => {
    probeAnswers({ "/in/bad.csv": "Could not open file: x" });
    await renderPage();
    await drop(["/in/bad.csv"]);
    await waitFor(() => expect(screen.getByText("No columns in common")).toBeInTheDocument());
    expect(screen.getByText(/^Matched columns/)).toHaveTextContent("Matched columns 0");
  });

  describe("press, drag and click on matched chips", () => {
    const press = (idx: number) =>
      fireEvent.pointerDown(document.querySelectorAll(".vertical-chip")[idx], {
        button: 0,
        pointerId: 1,
        clientX: chipCentreX(idx),
        clientY: 10,
      });
    const moveTo = (pressed: number, x: number, y = 10) =>
      fireEvent.pointerMove(document.querySelectorAll(".vertical-chip")[pressed], { pointerId: 1, clientX: x, clientY: y });
    const release = (pressed: number) =>
      fireEvent.pointerUp(document.querySelectorAll(".vertical-chip")[pressed], { pointerId: 1 });
    /** The page with one file of `columns`, laid out so chips can be pressed and dragged. */
    const showChipsOf = async (columns: string[]) => {
      installLayout();
      probeAnswers({ "/in/a.csv": columns });
      await renderPage();
      await drop(["/in/a.csv"]);
    };

    it("a pressed chip puts the grabbing cover over the chips until it is released", async () => {
      await showChipsOf(["A", "B", "C", "D"]);
      await waitFor(() => expect(matchedNames()).toEqual(["A", "B", "C", "D"]));
      expect(document.querySelector(".vertical-drag-cover")).toBeNull();
      press(2);
      expect(document.querySelector(".vertical-matched > .vertical-drag-cover")).not.toBeNull();
      moveTo(2, chipCentreX(0));
      expect(document.querySelector(".vertical-drag-cover")).not.toBeNull();
      release(2);
      expect(document.querySelector(".vertical-drag-cover")).toBeNull();
    });

    it("dragging B onto D gives A, C, D, B and shows the marker before the target meanwhile", async () => {
      await showChipsOf(["A", "B", "C", "D"]);
      await waitFor(() => expect(matchedNames()).toEqual(["A", "B", "C", "D"]));
      press(1);
      moveTo(1, chipCentreX(3) - 4);
      const marker = document.querySelector(".vertical-marker");
      expect(marker?.nextElementSibling).toHaveTextContent("D");
      expect(document.querySelectorAll(".vertical-chip")[1]).toHaveClass("is-pressed");
      release(1);
      expect(matchedNames()).toEqual(["A", "C", "D", "B"]);
      expect(document.querySelector(".vertical-marker")).toBeNull();
      // Nothing was toggled by the drag.
      expect(document.querySelectorAll(".is-excluded-quiet")).toHaveLength(0);
    });

    it("dragging D onto B gives A, D, B, C", async () => {
      await showChipsOf(["A", "B", "C", "D"]);
      await waitFor(() => expect(matchedNames()).toHaveLength(4));
      press(3);
      moveTo(3, chipCentreX(1));
      release(3);
      expect(matchedNames()).toEqual(["A", "D", "B", "C"]);
    });

    it.each([
      ["4 px is still a click", 4, 0, "toggles"],
      ["a diagonal of 3 and 3 (4.24 px) is a drag", 3, 3, "drags"],
    ])("%s", async (_, dx, dy, outcome) => {
      installLayout();
      probeAnswers({ "/in/a.csv": ["A", "B"] });
      await renderPage();
      await drop(["/in/a.csv"]);
      await waitFor(() => expect(matchedNames()).toHaveLength(2));
      press(0);
      moveTo(0, chipCentreX(0) + dx, 10 + dy);
      release(0);
      const toggled = document.querySelectorAll(".vertical-chip")[0].classList.contains("is-excluded-quiet");
      expect(toggled).toBe(outcome === "toggles");
      expect(matchedNames()).toEqual(["A", "B"]);
    });

    it("a drag back onto the pressed chip neither reorders nor toggles", async () => {
      installLayout();
      probeAnswers({ "/in/a.csv": ["A", "B", "C"] });
      await renderPage();
      await drop(["/in/a.csv"]);
      await waitFor(() => expect(matchedNames()).toHaveLength(3));
      press(0);
      moveTo(0, chipCentreX(2));
      moveTo(0, chipCentreX(0) + 1);
      release(0);
      expect(matchedNames()).toEqual(["A", "B", "C"]);
      expect(document.querySelectorAll(".is-excluded-quiet")).toHaveLength(0);
    });

    it("the user's order survives adding a file and follows a new first file", async () => {
      installLayout();
      probeAnswers({ "/in/a.csv": ["A", "B", "C"], "/in/b.csv": ["A"], "/in/d.csv": ["A", "B", "C", "D"] });
      await renderPage();
      await drop(["/in/a.csv"]);
      await waitFor(() => expect(matchedNames()).toHaveLength(3));
      press(2);
      moveTo(2, chipCentreX(0));
      release(2);
      expect(matchedNames()).toEqual(["C", "A", "B"]);
      await drop(["/in/b.csv"]);
      await waitFor(() => expect(fileRows()).toHaveLength(2));
      expect(matchedNames()).toEqual(["C", "A", "B"]);
      await drop(["/in/d.csv"]);
      await waitFor(() => expect(fileRows()).toHaveLength(3));
      // Move d.csv to the top through the grip.
      const grip = fileRows()[2].querySelector(".file-grip")!;
      fireEvent.pointerDown(grip, { button: 0, pointerId: 2, clientY: rowCentreY(2) });
      fireEvent.pointerMove(grip, { pointerId: 2, clientY: rowCentreY(0) });
      fireEvent.pointerUp(grip, { pointerId: 2, clientY: rowCentreY(0) });
      expect(rowNames()).toEqual(["d.csv", "a.csv", "b.csv"]);
      expect(matchedNames()).toEqual(["C", "A", "B", "D"]);
    });
  });
});

describe("saved notice", () => {
  const probeOnly = invoke.getMockImplementation()!;

  async function oneFileReadyToMerge() {
    probeAnswers({ "/in/a.csv": ["x"] });
    await renderPage();
    await drop(["/in/a.csv"]);
    await waitFor(() => expect(fileRows()).toHaveLength(1));
    invoke.mockImplementation(async (command, args) => {
      if (command === "merge_and_export") return (args?.settings as { outputPath: string }).outputPath;
      if (command === "reveal_in_explorer") throw "The system cannot find the path specified. (os error 3)";
      return probeOnly(command, args);
    });
  }

  afterEach(() => {
    vi.useRealTimers();
    invoke.mockImplementation(probeOnly);
  });

  const flushAt = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

  it("shows the saved file's name for 3.5 s; Open folder asks for its folder and a failure shows in the banner", async () => {
    await oneFileReadyToMerge();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    saveDialog.mockResolvedValue("C:\\out\\merged.xlsx");
    fireEvent.click(screen.getByRole("button", { name: /Merge & Save/ }));
    await flushAt(0);
    expect(screen.getByText("File saved")).toBeInTheDocument();
    expect(screen.getByText("merged.xlsx")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Open folder" }));
    await flushAt(0);
    expect(invoke).toHaveBeenCalledWith("reveal_in_explorer", { path: "C:\\out\\merged.xlsx" });
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Something went wrong" + "The system cannot find the path specified. (os error 3)",
    );
    await flushAt(3499);
    expect(screen.getByText("File saved")).toBeInTheDocument();
    await flushAt(1);
    expect(screen.queryByText("File saved")).not.toBeInTheDocument();
  });

  it("a second merge hides the notice at once", async () => {
    await oneFileReadyToMerge();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    saveDialog.mockResolvedValueOnce("/out/first.xlsx");
    fireEvent.click(screen.getByRole("button", { name: /Merge & Save/ }));
    await flushAt(0);
    expect(screen.getByText("first.xlsx")).toBeInTheDocument();
    saveDialog.mockReturnValueOnce(new Promise(() => {}));
    await flushAt(1000);
    fireEvent.click(screen.getByRole("button", { name: /Merge & Save/ }));
    await flushAt(0);
    expect(screen.queryByText("File saved")).not.toBeInTheDocument();
  });
});
