import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CutLabel } from "./CutLabel";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** Lays every element out as `shown` pixels wide holding `needed` pixels of text. */
function layout(needed: number, shown: number) {
  vi.spyOn(HTMLElement.prototype, "scrollWidth", "get").mockReturnValue(needed);
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(shown);
}

describe("CutLabel", () => {
  it.each([
    ["a name that fits has no tooltip of its own", 100, 100, "Region", undefined, null],
    ["a cut name shows the whole name", 900, 240, "Region", undefined, "Region"],
    ["a cut name shows the whole name, then the hint", 900, 240, "Region", "Click to exclude", "Region\nClick to exclude"],
  ])("%s", (_, needed, shown, text, hint, title) => {
    layout(needed, shown);
    render(<CutLabel text={text} hint={hint} />);
    const label = screen.getByText(text);
    if (title === null) expect(label).not.toHaveAttribute("title");
    else expect(label).toHaveAttribute("title", title);
  });

  it("measures again when the text changes", () => {
    layout(100, 100);
    const { rerender } = render(<CutLabel text="Short" />);
    expect(screen.getByText("Short")).not.toHaveAttribute("title");
    layout(900, 240);
    rerender(<CutLabel text="A much longer name" />);
    expect(screen.getByText("A much longer name")).toHaveAttribute("title", "A much longer name");
  });
});
