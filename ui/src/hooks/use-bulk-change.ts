import { useCallback, useRef } from "react";

/** The class that holds back colour fades while a change touches many chips at once. */
export const BULK_CHANGE_CLASS = "is-bulk-change";

/**
 * A ref for a container and a wrapper for changes that restyle many of its chips at once
 * ("All", "None", "Reset"). The container carries BULK_CHANGE_CLASS until the frame that draws
 * the change is done, so its chips change colour at once instead of starting a fade each; a
 * thousand fades at once block the page for most of a second. Single clicks keep their fade.
 */
export function useBulkChange<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  const pending = useRef(0);
  const bulk = useCallback(<A extends unknown[]>(change: (...args: A) => void) => {
    return (...args: A) => {
      const container = ref.current;
      if (container) {
        container.classList.add(BULK_CHANGE_CLASS);
        pending.current += 1;
        // The first callback runs before the frame that styles the change; the second after it.
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            pending.current -= 1;
            if (pending.current === 0) container.classList.remove(BULK_CHANGE_CLASS);
          }),
        );
      }
      change(...args);
    };
  }, []);
  return { ref, bulk };
}
