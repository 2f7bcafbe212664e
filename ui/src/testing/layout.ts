// jsdom lays nothing out; these give list rows and chips boxes so pointer drags can be tested.
import { vi } from "vitest";

const ROW_HEIGHT = 40;
const CHIP_WIDTH = 60;

function siblingIndex(element: Element, selector: string): number {
  const all = Array.from(element.closest("ul, .column-chips")?.querySelectorAll(selector) ?? []);
  return all.indexOf(element);
}

/** Rows stack 40 px apart from y = 0; matched chips stand in one line 60 px apart from x = 0. */
export function installLayout() {
  return vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    if (this.matches(".file-row")) {
      const top = siblingIndex(this, ".file-row") * ROW_HEIGHT;
      return DOMRect.fromRect({ x: 0, y: top, width: 400, height: ROW_HEIGHT });
    }
    if (this.matches(".vertical-chip")) {
      const left = siblingIndex(this, ".vertical-chip") * CHIP_WIDTH;
      return DOMRect.fromRect({ x: left, y: 0, width: CHIP_WIDTH - 10, height: 20 });
    }
    return DOMRect.fromRect({ x: 0, y: 0, width: 0, height: 0 });
  });
}

/** Centre of the i-th box of the layout above. */
export const rowCentreY = (idx: number) => idx * ROW_HEIGHT + ROW_HEIGHT / 2;
export const chipCentreX = (idx: number) => idx * CHIP_WIDTH + (CHIP_WIDTH - 10) / 2;
