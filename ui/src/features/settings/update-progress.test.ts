import { describe, expect, it } from "vitest";
import type { DownloadEvent } from "../../native";
import { downloadingHint, EMPTY_TALLY, tallyDownloadEvent } from "./update-progress";

/** Runs the events and lists every percentage they set, in order. */
function percentages(events: DownloadEvent[]): number[] {
  let tally = EMPTY_TALLY;
  const shown: number[] = [];
  for (const event of events) {
    const step = tallyDownloadEvent(tally, event);
    tally = step.tally;
    if (step.progress !== undefined) shown.push(step.progress);
  }
  return shown;
}

const started = (contentLength?: number): DownloadEvent => ({
  event: "Started",
  data: contentLength === undefined ? {} : { contentLength },
});
const chunk = (chunkLength: number): DownloadEvent => ({ event: "Progress", data: { chunkLength } });
const finished: DownloadEvent = { event: "Finished" };

describe("tallyDownloadEvent", () => {
  it.each([
    ["announced size in equal chunks", [started(200), chunk(50), chunk(50), chunk(50), chunk(50), finished], [25, 50, 75, 100, 100]],
    ["rounds to the nearest whole percent", [started(3), chunk(1), chunk(1), chunk(1)], [33, 67, 100]],
    ["more bytes than announced exceed 100", [started(100), chunk(80), chunk(70)], [80, 150]],
    ["no announced size: only Finished sets a value", [started(), chunk(50), chunk(50), finished], [100]],
    ["a size of 0 counts as none", [started(0), chunk(50), finished], [100]],
    ["Started without a size keeps an earlier total", [started(100), started(), chunk(50)], [50]],
  ])("%s", (_name, events, expected) => {
    expect(percentages(events)).toEqual(expected);
  });

  it("counts received bytes across events", () => {
    const step = tallyDownloadEvent({ total: 0, received: 10 }, chunk(5));
    expect(step.tally).toEqual({ total: 0, received: 15 });
    expect(step.progress).toBeUndefined();
  });
});

describe("downloadingHint", () => {
  it.each([
    [null, "Downloading update..."],
    [0, "Downloading update... 0%"],
    [42, "Downloading update... 42%"],
    [150, "Downloading update... 150%"],
  ])("%s", (progress, text) => {
    expect(downloadingHint(progress)).toBe(text);
  });
});
