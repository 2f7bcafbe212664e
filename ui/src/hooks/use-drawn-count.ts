import { startTransition, useEffect, useState } from "react";

/**
 * Items drawn at once when a list starts: a screenful of chips in a window of 1280 × 800; the
 * first step follows a frame later. More made the first task block the page longer.
 */
export const FIRST_DRAWN = 200;
/** Items added by each later task; WebKit styles and lays out this many chips in well under 100 ms. */
export const DRAWN_STEP = 250;

/**
 * How many of a long list's `total` items to draw: `first` at once, then `step` more in each
 * task after a frame is painted, until all are drawn. Styling and laying out thousands of
 * chips in one go blocked the page for seconds before anything showed; this way the first
 * screenful shows at once and the page stays answerable while the rest is added. A new
 * `list` (any value compared with ===, such as the files' paths joined) starts again from
 * `first`; a list that grows keeps what is drawn and is filled the same way.
 */
export function useDrawnCount(total: number, list: unknown, first = FIRST_DRAWN, step = DRAWN_STEP): number {
  const [state, setState] = useState({ list, drawn: first });
  let drawn = state.drawn;
  if (state.list !== list) {
    drawn = first;
    setState({ list, drawn });
  }

  useEffect(() => {
    if (drawn >= total) return;
    let timer: number | undefined;
    // The frame that shows what is drawn so far is painted before the next step starts.
    const frame = requestAnimationFrame(() => {
      // A transition: React renders the long list in slices, answering input between them.
      timer = window.setTimeout(() =>
        startTransition(() =>
          setState((current) => (current.list === list ? { list, drawn: current.drawn + step } : current)),
        ),
      );
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [drawn, total, list, step]);

  return Math.min(drawn, total);
}
