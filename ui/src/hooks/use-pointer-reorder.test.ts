import { describe, expect, it } from "vitest";
import { nearestItem, nearestOfAll } from "./use-pointer-reorder";

/** Items as a wrapping row layout: `perRow` boxes of `width` × 20 px a row, 4 px apart. */
function wrappedItems(count: number, perRow: number, width = 50) {
  const measured = { count: 0 };
  const items = Array.from({ length: count }, (_, idx) => {
    const left = (idx % perRow) * (width + 4);
    const top = Math.floor(idx / perRow) * 24;
    const element = document.createElement("span");
    element.getBoundingClientRect = () => {
      measured.count++;
      return { left, top, width, height: 20, right: left + width, bottom: top + 20, x: left, y: top } as DOMRect;
    };
    return element;
  });
  return { items, measured };
}

describe("nearestItem", () => {
  it.each([
    ["on a chip", 80, 34, 5],
    ["between two chips of a row: the earlier wins the tie", 52, 10, 0],
    ["between two rows: the earlier row wins the tie", 25, 22, 0],
    ["left of the first column", -40, 58, 8],
    ["right of the last column", 900, 130, 23],
    ["above every row", 130, -300, 2],
    ["below every row", 100, 99999, 997],
    ["beside a short last row: the row above is nearer", 215, 5986, 995],
  ])("%s", (_, x, y, expected) => {
    const { items } = wrappedItems(998, 4);
    expect(nearestItem(items, x, y)).toBe(expected);
    expect(nearestOfAll(items, x, y)).toBe(expected);
  });

  it("measures only the rows around the point", () => {
    const { items, measured } = wrappedItems(10000, 6);
    expect(nearestItem(items, 170, 12000)).toBe(nearestOfAll(items, 170, 12000));
    measured.count = 0;
    nearestItem(items, 170, 12000);
    expect(measured.count).toBeLessThan(60);
  });

  it("measures every item while some are missing", () => {
    const { items } = wrappedItems(12, 4);
    const withGap = [...items.slice(0, 5), null, ...items.slice(6)];
    expect(nearestItem(withGap, 80, 34)).toBe(1);
    expect(nearestItem([], 0, 0)).toBeNull();
  });
});
