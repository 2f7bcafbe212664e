import { useLayoutEffect, useRef, type RefObject } from "react";

/** What a watched element's tooltip is made of. */
interface CutTitle {
  text: string;
  hint?: string;
}

const titles = new WeakMap<Element, CutTitle>();

/**
 * The class a watched element carries while its text is cut. The element's style gives it the
 * clip and the ellipsis only then: in WebKit every box that clips its overflow gets a render
 * layer of its own, and ten thousand of them made a card of many chips take seconds to draw.
 */
export const CUT_CLASS = "is-cut";

/** The whole text, then the hint, and CUT_CLASS for a cut element; none of them for one that fits. */
function applyTitle(element: Element, cut: boolean) {
  const title = titles.get(element);
  element.classList.toggle(CUT_CLASS, cut);
  if (!title || !cut) {
    element.removeAttribute("title");
    return;
  }
  element.setAttribute("title", title.hint ? `${title.text}\n${title.hint}` : title.text);
}

// The text's whole width counts whether or not the element clips it.
function isCut(element: Element): boolean {
  return element.scrollWidth > element.clientWidth;
}

// One observer for every cut label: thousands of chips each with an observer of its own and
// a state update per measure made a card of many columns take seconds to show. Measures are
// read for all changed elements first and written after, so layout is computed once.
let observer: ResizeObserver | null = null;

function sharedObserver(): ResizeObserver | null {
  if (observer === null && typeof ResizeObserver !== "undefined") {
    observer = new ResizeObserver((entries) => {
      const cuts = entries.map((entry) => isCut(entry.target));
      entries.forEach((entry, idx) => applyTitle(entry.target, cuts[idx]));
    });
  }
  return observer;
}

/**
 * Gives an element whose text may be cut short (by an ellipsis) the tooltip `text`, then
 * `hint` on a line of its own, and CUT_CLASS while it is cut, and neither while it fits. Measured after
 * each layout that can change it: a new text or a new size of the element. Answers the ref
 * for the element; the element's `title` and CUT_CLASS must not be set otherwise.
 */
export function useTextCut<T extends HTMLElement>(text: string, hint?: string): RefObject<T | null> {
  const ref = useRef<T | null>(null);
  // Runs before the measure below, which reads the text and hint recorded here.
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    titles.set(element, { text, hint });
    if (element.classList.contains(CUT_CLASS)) applyTitle(element, true);
  }, [text, hint]);
  // Measured again for a new text; a new hint alone cannot change whether the text is cut.
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const watcher = sharedObserver();
    if (watcher === null) {
      applyTitle(element, isCut(element));
      return;
    }
    // The observer reports a newly watched element after the next layout and before that frame
    // is painted, so the tooltip is there as soon as the text is. Measuring here instead read
    // each label's width after the previous label's class was written: a card of a thousand
    // cut names was laid out a thousand times.
    watcher.observe(element);
    return () => watcher.unobserve(element);
  }, [text]);
  return ref;
}
