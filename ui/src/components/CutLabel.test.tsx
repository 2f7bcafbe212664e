import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CutLabel } from "./CutLabel";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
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
    // Only a cut label clips and shows the ellipsis.
    expect(label.classList.contains("is-cut")).toBe(title !== null);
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

describe("CutLabel with a resize observer", () => {
  /** A stand-in for the engine's observer: records what is watched; `report` delivers sizes. */
  class FakeResizeObserver {
    static made: FakeResizeObserver[] = [];
    watched = new Set<Element>();
    constructor(private readonly callback: ResizeObserverCallback) {
      FakeResizeObserver.made.push(this);
    }
    observe(element: Element) {
      this.watched.add(element);
    }
    unobserve(element: Element) {
      this.watched.delete(element);
    }
    disconnect() {
      this.watched.clear();
    }
    report() {
      const entries = [...this.watched].map((target) => ({ target }) as ResizeObserverEntry);
      this.callback(entries, this as unknown as ResizeObserver);
    }
  }

  async function freshCutLabel() {
    FakeResizeObserver.made = [];
    vi.stubGlobal("ResizeObserver", FakeResizeObserver);
    vi.resetModules();
    return (await import("./CutLabel")).CutLabel;
  }

  it("one observer watches every label; a cut one gets the whole name and its hint", async () => {
    const Label = await freshCutLabel();
    render(
      <>
        <Label text="Region" hint="Click to exclude" />
        <Label text="Country" />
      </>,
    );
    expect(FakeResizeObserver.made).toHaveLength(1);
    const [observer] = FakeResizeObserver.made;
    expect(observer.watched.size).toBe(2);
    layout(900, 240);
    act(() => observer.report());
    expect(screen.getByText("Region")).toHaveAttribute("title", "Region\nClick to exclude");
    expect(screen.getByText("Country")).toHaveAttribute("title", "Country");
    expect(screen.getByText("Region")).toHaveClass("is-cut");
    layout(100, 100);
    act(() => observer.report());
    expect(screen.getByText("Region")).not.toHaveAttribute("title");
    expect(screen.getByText("Region")).not.toHaveClass("is-cut");
  });

  it("labels are measured together by the observer, none as it is drawn", async () => {
    const Label = await freshCutLabel();
    layout(900, 240);
    const measures = vi.spyOn(HTMLElement.prototype, "scrollWidth", "get");
    measures.mockClear();
    render(
      <>
        {["Region", "Country", "City"].map((name) => (
          <Label key={name} text={name} />
        ))}
      </>,
    );
    expect(measures).not.toHaveBeenCalled();
    const [observer] = FakeResizeObserver.made;
    act(() => observer.report());
    for (const name of ["Region", "Country", "City"]) expect(screen.getByText(name)).toHaveAttribute("title", name);
  });

  it("a new hint rewrites the tooltip of a cut name without measuring it again", async () => {
    const Label = await freshCutLabel();
    const { rerender } = render(<Label text="Region" hint="Click to include" />);
    const [observer] = FakeResizeObserver.made;
    layout(900, 240);
    act(() => observer.report());
    const measures = vi.spyOn(HTMLElement.prototype, "scrollWidth", "get");
    measures.mockClear();
    rerender(<Label text="Region" hint="Click to exclude" />);
    expect(screen.getByText("Region")).toHaveAttribute("title", "Region\nClick to exclude");
    expect(measures).not.toHaveBeenCalled();
  });
});
