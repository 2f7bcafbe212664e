import { useLayoutEffect, useRef, useState, type PointerEvent } from "react";

export interface PointerReorderOptions {
  /** A press that moves this many pixels or fewer is still a click. */
  slop: number;
  /**
   * The item the pointer is over, given the items' elements by position (null
   * where none is drawn); null keeps the last target.
   */
  targetAt: (items: readonly (HTMLElement | null)[], x: number, y: number) => number | null;
  /** A drag released over another item: take `from` out and insert it at `to`. */
  onReorder: (from: number, to: number) => void;
  /** A press released without moving past the slop. */
  onClick?: (index: number) => void;
  /** Keeps a press from selecting text or starting the engine's own drag. */
  preventDefault?: boolean;
}

export interface PointerReorder {
  /** The pressed item while a press lasts, else null. */
  dragIndex: number | null;
  /** The item a release would move the pressed one to, once the pointer has moved; else null. */
  dropIndex: number | null;
  /** The ref callback of the item at `index`, whose box the targets are found by. */
  itemRef: (index: number) => (element: HTMLElement | null) => void;
  /** The pointer handlers of the element that starts a drag of the item at `index`. */
  pressHandlers: (index: number) => {
    onPointerDown: (event: PointerEvent<HTMLElement>) => void;
    onPointerMove: (event: PointerEvent<HTMLElement>) => void;
    onPointerUp: () => void;
    onPointerCancel: () => void;
  };
}

interface Press {
  index: number;
  x: number;
  y: number;
  moved: boolean;
}

/**
 * Reordering a list by pressing an item and releasing it over another. The
 * pressed element captures the pointer, so moves and the release reach it
 * wherever the pointer goes. What is drawn comes from state; what a release
 * acts on is kept in refs, current whatever has been drawn yet. The ref callback
 * and the handlers of an index stay the same functions from render to render,
 * so items drawn by memoised components are not drawn again for their sake.
 */
export function usePointerReorder(options: PointerReorderOptions): PointerReorder {
  const items = useRef<(HTMLElement | null)[]>([]);
  const latest = useRef(options);
  useLayoutEffect(() => {
    latest.current = options;
  });
  const refs = useRef(new Map<number, (element: HTMLElement | null) => void>());
  const handlers = useRef(new Map<number, ReturnType<PointerReorder["pressHandlers"]>>());
  const press = useRef<Press | null>(null);
  const drop = useRef<number | null>(null);
  const [dragIndex, setDragIndex] = useState<number | null>(null);
  const [dropIndex, setDropIndex] = useState<number | null>(null);

  function clear() {
    press.current = null;
    drop.current = null;
    setDragIndex(null);
    setDropIndex(null);
  }

  function onPointerDown(index: number, event: PointerEvent<HTMLElement>) {
    if (event.button !== 0) return;
    if (latest.current.preventDefault) event.preventDefault();
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // Without capture the drag still works while the pointer stays over the pressed element.
    }
    press.current = { index, x: event.clientX, y: event.clientY, moved: false };
    drop.current = null;
    setDragIndex(index);
    setDropIndex(null);
  }

  function onPointerMove(event: PointerEvent<HTMLElement>) {
    const current = press.current;
    if (!current) return;
    const options = latest.current;
    if (!current.moved && Math.hypot(event.clientX - current.x, event.clientY - current.y) > options.slop) {
      current.moved = true;
    }
    if (!current.moved) return;
    const target = options.targetAt(items.current, event.clientX, event.clientY);
    if (target !== null && target !== drop.current) {
      drop.current = target;
      setDropIndex(target);
    }
  }

  function onPointerUp() {
    const current = press.current;
    const target = drop.current;
    clear();
    if (!current) return;
    const options = latest.current;
    if (current.moved) {
      if (target !== null && target !== current.index) options.onReorder(current.index, target);
    } else {
      options.onClick?.(current.index);
    }
  }

  return {
    dragIndex,
    dropIndex,
    itemRef: (index) => {
      let ref = refs.current.get(index);
      if (!ref) {
        ref = (element) => {
          items.current[index] = element;
        };
        refs.current.set(index, ref);
      }
      return ref;
    },
    pressHandlers: (index) => {
      let found = handlers.current.get(index);
      if (!found) {
        // The functions below only use refs and state setters, so the first render's are current.
        found = {
          onPointerDown: (event) => onPointerDown(index, event),
          onPointerMove,
          onPointerUp,
          onPointerCancel: clear,
        };
        handlers.current.set(index, found);
      }
      return found;
    },
  };
}

/** The item whose vertical extent holds `y`; null between and outside the items. */
export function itemAcross(items: readonly (HTMLElement | null)[], _x: number, y: number): number | null {
  const hit = items.findIndex((item) => {
    if (!item) return false;
    const box = item.getBoundingClientRect();
    return y >= box.top && y <= box.bottom;
  });
  return hit === -1 ? null : hit;
}

/**
 * The item whose centre is nearest to the point; the earlier one wins a tie. The items are
 * laid out in reading order (rows from top to bottom), so only the rows around the point are
 * measured: measuring every chip of a 10,000-column card took tens of milliseconds a move.
 */
export function nearestItem(items: readonly (HTMLElement | null)[], x: number, y: number): number | null {
  if (items.length === 0) return null;
  // Only while a list is being replaced can some items be missing; then every item is measured.
  if (items.some((item) => item === null)) return nearestOfAll(items, x, y);
  const centres = new Map<number, { x: number; y: number }>();
  const centreOf = (idx: number) => {
    let centre = centres.get(idx);
    if (!centre) {
      const box = (items[idx] as HTMLElement).getBoundingClientRect();
      centre = { x: box.left + box.width / 2, y: box.top + box.height / 2 };
      centres.set(idx, centre);
    }
    return centre;
  };
  // The first item whose centre is not above the point.
  let low = 0;
  let high = items.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (centreOf(mid).y < y) low = mid + 1;
    else high = mid;
  }
  let best = -1;
  let bestDistance = Infinity;
  const consider = (idx: number) => {
    const centre = centreOf(idx);
    const distance = Math.hypot(centre.x - x, centre.y - y);
    if (distance < bestDistance || (distance === bestDistance && idx < best)) {
      bestDistance = distance;
      best = idx;
    }
  };
  // Rows further away than the nearest centre found so far cannot hold a nearer one.
  for (let idx = low; idx < items.length && centreOf(idx).y - y <= bestDistance; idx++) consider(idx);
  for (let idx = low - 1; idx >= 0 && y - centreOf(idx).y <= bestDistance; idx--) consider(idx);
  return best;
}

/** The nearest item found by measuring every one, missing items skipped; the earlier wins a tie. */
export function nearestOfAll(items: readonly (HTMLElement | null)[], x: number, y: number): number | null {
  let best: number | null = null;
  let bestDistance = Infinity;
  items.forEach((item, idx) => {
    if (!item) return;
    const box = item.getBoundingClientRect();
    const distance = Math.hypot(box.left + box.width / 2 - x, box.top + box.height / 2 - y);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = idx;
    }
  });
  return best;
}
