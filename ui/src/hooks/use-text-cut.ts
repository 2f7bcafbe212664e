import { useLayoutEffect, useState } from "react";

/**
 * Whether an element's text is cut short (by an ellipsis) at its present
 * width. Measured after each layout that can change it: a new text or a new
 * size of the element.
 */
export function useTextCut<T extends HTMLElement>(text: string): [(element: T | null) => void, boolean] {
  const [element, setElement] = useState<T | null>(null);
  const [cut, setCut] = useState(false);
  useLayoutEffect(() => {
    if (!element) return;
    const measure = () => setCut(element.scrollWidth > element.clientWidth);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [element, text]);
  return [setElement, cut];
}
