import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { sharedColumns } from "../../lib/columns";
import {
  excludeAllColumns,
  includeAllColumns,
  resetExcludedColumns,
  toggleExcludedColumn,
  toggleVerticalExclusion,
} from "./exclusions";
import { entry, failed } from "../../testing/entries";
import type { FileEntry } from "../../lib/types";
import { FIRST_DRAWN } from "../../hooks/use-drawn-count";
import { ColumnAnalysis, type ColumnAnalysisProps } from "./ColumnAnalysis";

afterEach(cleanup);

/** Holds the files like the page does and hands the readable ones to the card. */
function Harness({
  initial,
  overrides = {},
}: {
  initial: FileEntry[];
  overrides?: Partial<ColumnAnalysisProps>;
}) {
  const [files, setFiles] = useState(initial);
  const readable = files.filter((file) => file.error === null);
  return (
    <>
      <ColumnAnalysis
        files={readable}
        sharedColumns={sharedColumns(readable)}
        direction="horizontal"
        keepUnmatched
        selectedUnmatched={[]}
        onUnmatchedSelectionChange={() => {}}
        onToggleVerticalExclusion={(column) => setFiles((current) => toggleVerticalExclusion(current, column))}
        onResetExcludedColumns={() => setFiles((current) => resetExcludedColumns(current))}
        matchedColumnOrder={[]}
        onReorderMatchedColumns={() => {}}
        skipDuplicateColumns={false}
        joinKeys={[]}
        onToggleExcludedColumn={(pos, column) => setFiles((current) => toggleExcludedColumn(current, pos, column))}
        onExcludeAllColumns={(pos) => setFiles((current) => excludeAllColumns(current, pos))}
        onIncludeAllColumns={(pos) => setFiles((current) => includeAllColumns(current, pos))}
        {...overrides}
      />
      <output data-testid="exclusions">{JSON.stringify(files.map((file) => file.config.excludedColumns))}</output>
    </>
  );
}

const exclusions = () => JSON.parse(screen.getByTestId("exclusions").textContent ?? "[]");
const group = (name: string) => screen.getByRole("group", { name });

describe("horizontal view", () => {
  it("shows one section per readable file with its locale row count", () => {
    render(<Harness initial={[failed("/in/bad.csv"), entry("/in/a.csv", ["id", "name"], [], 1250), entry("/in/b.csv", ["id\tcity"], [], 1)]} />);
    expect(screen.getAllByRole("group").map((g) => g.getAttribute("aria-label"))).toEqual(["a.csv", "b.csv"]);
    expect(within(group("a.csv")).getByText("1,250 rows")).toBeInTheDocument();
    expect(within(group("b.csv")).getByText("1 rows")).toBeInTheDocument();
    expect(within(group("b.csv")).getAllByRole("button", { name: /^(id|city)$/ })).toHaveLength(2);
  });

  it("a chip click toggles in its own file; Deselect all and Select all address readable positions", async () => {
    const user = userEvent.setup();
    render(<Harness initial={[failed("/in/bad.csv"), entry("/in/a.csv", ["id", "name"]), entry("/in/b.csv", ["id", "city"])]} />);
    const chipId = within(group("a.csv")).getByRole("button", { name: "id" });
    expect(chipId).toHaveAttribute("title", "Click to exclude");
    await user.click(chipId);
    expect(exclusions()).toEqual([[], ["id"], []]);
    expect(within(group("a.csv")).getByRole("button", { name: "id" })).toHaveAttribute("title", "Click to include");
    await user.click(within(group("b.csv")).getByRole("button", { name: "Deselect all" }));
    expect(exclusions()).toEqual([[], ["id"], ["id", "city"]]);
    await user.click(within(group("b.csv")).getByRole("button", { name: "Select all" }));
    expect(exclusions()).toEqual([[], ["id"], []]);
  });

  it("Reset all is only in the first header, only while something is excluded, and clears every file", async () => {
    const user = userEvent.setup();
    render(<Harness initial={[entry("/in/a.csv", ["id"]), entry("/in/b.csv", ["id", "city"]), failed("/in/bad.csv", ["zip"])]} />);
    expect(screen.queryByRole("button", { name: "Reset all" })).not.toBeInTheDocument();
    await user.click(within(group("b.csv")).getByRole("button", { name: "city" }));
    expect(within(group("b.csv")).queryByRole("button", { name: "Reset all" })).not.toBeInTheDocument();
    await user.click(within(group("a.csv")).getByRole("button", { name: "Reset all" }));
    expect(exclusions()).toEqual([[], [], []]);
  });

  it("marks later columns an earlier file keeps as duplicates, and they ignore clicks", async () => {
    const user = userEvent.setup();
    render(
      <Harness
        initial={[entry("/in/a.csv", ["id", "name"]), entry("/in/b.csv", ["id", "city"]), entry("/in/c.csv", ["city", "zip"])]}
        overrides={{ skipDuplicateColumns: true }}
      />,
    );
    const duplicateId = within(group("b.csv")).getByTitle("Skipped (duplicate)");
    expect(duplicateId).toHaveTextContent(/^id$/);
    expect(within(group("c.csv")).getByTitle("Skipped (duplicate)")).toHaveTextContent(/^city$/);
    await user.click(duplicateId);
    expect(exclusions()).toEqual([[], [], []]);
    // Once the first file leaves id out, the second file's id is its own again.
    await user.click(within(group("a.csv")).getByRole("button", { name: "id" }));
    expect(within(group("b.csv")).getByRole("button", { name: "id" })).toHaveAttribute("title", "Click to exclude");
  });

  it("shows a later file's join key as the join column that is not written, whatever its name", async () => {
    const user = userEvent.setup();
    render(
      <Harness
        initial={[entry("/in/a.csv", ["id", "name"]), entry("/in/b.csv", ["customer_id", "city"])]}
        overrides={{ joinKeys: ["", "customer_id"] }}
      />,
    );
    const key = within(group("b.csv")).getByTitle("Join column");
    expect(key).toHaveTextContent(/^customer_id$/);
    expect(within(group("b.csv")).queryByRole("button", { name: "customer_id" })).not.toBeInTheDocument();
    await user.click(key);
    expect(exclusions()).toEqual([[], []]);
    expect(within(group("a.csv")).getByRole("button", { name: "id" })).toHaveAttribute("aria-pressed", "true");
  });

  it("shows an empty card when every file failed", () => {
    const { container } = render(<Harness initial={[failed("/in/bad.csv")]} />);
    expect(container.querySelector(".column-analysis")?.children).toHaveLength(0);
  });
});

describe("vertical view", () => {
  it("with keepUnmatched off hides the unmatched section but keeps the selection for later", () => {
    const files = [entry("/in/a.csv", ["x"]), entry("/in/b.csv", ["x", "w"])];
    const onChange = vi.fn();
    const { rerender } = render(
      <Harness initial={files} overrides={{ direction: "vertical", keepUnmatched: false, selectedUnmatched: ["w"], onUnmatchedSelectionChange: onChange }} />,
    );
    expect(screen.queryByText(/^Unmatched columns/)).not.toBeInTheDocument();
    rerender(<Harness initial={files} overrides={{ direction: "vertical", keepUnmatched: true, selectedUnmatched: ["w"], onUnmatchedSelectionChange: onChange }} />);
    expect(screen.getByText("1 of 1 unmatched column will be included")).toBeInTheDocument();
  });

  it("an excluded unmatched column shows no tick and a click includes it again", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(
      <Harness
        initial={[entry("/in/a.csv", ["x"]), entry("/in/b.csv", ["x", "w"], ["w"])]}
        overrides={{ direction: "vertical", selectedUnmatched: ["w"], onUnmatchedSelectionChange: onChange }}
      />,
    );
    const chip = screen.getByRole("button", { name: "w" });
    expect(chip).toHaveAttribute("title", "Click to include");
    expect(chip).not.toHaveTextContent("✓");
    await user.click(chip);
    expect(exclusions()).toEqual([[], []]);
    expect(onChange).not.toHaveBeenCalled();
  });

  it("a selected column is deselected wherever it stands in the selection", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(
      <Harness
        initial={[entry("/in/a.csv", ["x"]), entry("/in/b.csv", ["x", "w", "v"])]}
        overrides={{ direction: "vertical", selectedUnmatched: ["w", "v", "w"], onUnmatchedSelectionChange: onChange }}
      />,
    );
    await user.click(screen.getByRole("button", { name: "✓w" }));
    expect(onChange).toHaveBeenCalledWith(["v"]);
  });

  it("matched chips toggle from the keyboard too", async () => {
    const user = userEvent.setup();
    render(<Harness initial={[entry("/in/a.csv", ["x", "y"]), failed("/in/bad.csv")]} overrides={{ direction: "vertical" }} />);
    screen.getByRole("button", { name: "y" }).focus();
    await user.keyboard("{Enter}");
    expect(exclusions()).toEqual([["y"], ["y"]]);
  });
});

describe("changes of many chips at once", () => {
  const card = () => screen.getByRole("region", { name: "Columns" });
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));

  // Each case: the view, the button, and whether the card holds back its chips' fades.
  it.each([
    ["vertical", "All", true],
    ["vertical", "None", true],
    ["horizontal", "Deselect all", true],
    ["horizontal", "Select all", true],
    ["horizontal", "b", false],
    ["vertical", "w", false],
  ] as const)("%s view, %s: no fade %s until the change is drawn", async (direction, name, bulk) => {
    const user = userEvent.setup();
    render(
      <Harness
        initial={[entry("/in/a.csv", ["x", "b"]), entry("/in/b.csv", ["x", "w", "v"])]}
        overrides={{ direction, selectedUnmatched: ["v"] }}
      />,
    );
    await user.click(screen.getAllByRole("button", { name })[0]);
    expect(card().classList.contains("is-bulk-change")).toBe(bulk);
    await nextFrame();
    await nextFrame();
    expect(card()).not.toHaveClass("is-bulk-change");
  });
});

describe("cards of many chips", () => {
  const names = (prefix: string, count: number) => Array.from({ length: count }, (_, idx) => `${prefix}${idx}`);
  const chips = () => document.querySelectorAll(".column-chip");

  // Each case: the view, the files' columns, and how many chips show at once (a screenful).
  it.each([
    ["vertical", [names("c", 1000)], FIRST_DRAWN],
    ["vertical, matched then unmatched", [names("c", 300), [...names("c", 300), ...names("u", 700)]], FIRST_DRAWN],
    ["horizontal, file after file", [names("a", 300), names("b", 700)], FIRST_DRAWN],
  ] as const)("%s: a screenful shows at once and every chip in later steps", async (view, columns, first) => {
    const files = columns.map((list, idx) => entry(`/in/f${idx}.csv`, [...list]));
    render(<Harness initial={files} overrides={{ direction: view.startsWith("horizontal") ? "horizontal" : "vertical" }} />);
    expect(chips()).toHaveLength(first);
    await waitFor(() => expect(chips()).toHaveLength(1000));
  });

  it("a chip toggled while the card fills stays toggled, and the rest still come", async () => {
    const user = userEvent.setup();
    render(<Harness initial={[entry("/in/a.csv", names("c", 1000))]} overrides={{ direction: "vertical" }} />);
    // Found by text: a query by role over a thousand buttons takes seconds in the test document.
    const chip = (name: string) => screen.getByText(name).closest("button");
    expect(chips().length).toBeLessThan(1000);
    await user.click(chip("c1") as HTMLElement);
    expect(exclusions()).toEqual([["c1"]]);
    await waitFor(() => expect(chips()).toHaveLength(1000));
    expect(chip("c1")).toHaveAttribute("aria-pressed", "false");
    expect(chip("c999")).toHaveAttribute("aria-pressed", "true");
  });
});
