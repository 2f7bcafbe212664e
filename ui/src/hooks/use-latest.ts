import { useCallback, useLayoutEffect, useRef } from "react";

/**
 * A function that stays the same from render to render and calls the latest `handler`, so
 * memoised children are not drawn again because the page made a new handler. The handler is
 * taken once the render is committed, before any event can call it.
 */
export function useLatest<A extends unknown[]>(handler: (...args: A) => void): (...args: A) => void {
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });
  return useCallback((...args: A) => latest.current(...args), []);
}
