import { renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useDrawnCount } from "./use-drawn-count";

// A list of `total` items drawn 3 at once, then 4 more a step.
const useDrawnOf = (props: { total: number; list: string }) => useDrawnCount(props.total, props.list, 3, 4);

describe("useDrawnCount", () => {
  // Each case: the items, what shows at once, and the counts seen on the way to all of them.
  it.each([
    ["a short list is drawn at once", 2, 2, [2]],
    ["a list of exactly the first count is drawn at once", 3, 3, [3]],
    ["a long list is drawn in steps until every item is", 10, 3, [3, 7, 10]],
  ])("%s", async (_, total, first, steps) => {
    const seen: number[] = [];
    const { result } = renderHook((props) => {
      const drawn = useDrawnOf(props);
      if (seen[seen.length - 1] !== drawn) seen.push(drawn);
      return drawn;
    }, { initialProps: { total, list: "a" } });
    expect(seen[0]).toBe(first);
    await waitFor(() => expect(result.current).toBe(total));
    expect(seen).toEqual(steps);
  });

  it("a new list starts again from the first count; a list that grows is filled on", async () => {
    const { result, rerender } = renderHook(useDrawnOf, { initialProps: { total: 10, list: "a" } });
    await waitFor(() => expect(result.current).toBe(10));
    rerender({ total: 10, list: "b" });
    expect(result.current).toBe(3);
    await waitFor(() => expect(result.current).toBe(10));
    rerender({ total: 30, list: "b" });
    expect(result.current).toBeLessThan(30);
    await waitFor(() => expect(result.current).toBe(30));
  });
});
