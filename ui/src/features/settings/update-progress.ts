// Download progress of an update, counted from the updater's events.
import type { DownloadEvent } from "../../native";

/** Bytes announced by the updater (0 while none was announced) and received so far. */
export interface DownloadTally {
  total: number;
  received: number;
}

export const EMPTY_TALLY: DownloadTally = { total: 0, received: 0 };

/**
 * The tally after one event, and the new percentage when the event changes it. The percentage
 * is not capped: more bytes than announced read above 100.
 */
export function tallyDownloadEvent(
  tally: DownloadTally,
  event: DownloadEvent,
): { tally: DownloadTally; progress?: number } {
  switch (event.event) {
    case "Started": {
      const announced = event.data.contentLength;
      if (announced === undefined || announced === null || announced === 0) return { tally };
      return { tally: { ...tally, total: announced } };
    }
    case "Progress": {
      const next = { ...tally, received: tally.received + event.data.chunkLength };
      if (next.total <= 0) return { tally: next };
      return { tally: next, progress: Math.round((next.received / next.total) * 100) };
    }
    case "Finished":
      return { tally, progress: 100 };
  }
}

/** The hint under the card while downloading: "Downloading update..." and the percentage. */
export function downloadingHint(progress: number | null): string {
  return progress === null ? "Downloading update..." : `Downloading update... ${progress}%`;
}
