import { useRef, useState } from "react";
import { checkUpdate, errorText, restartApp } from "../../native";
import { downloadingHint, EMPTY_TALLY, tallyDownloadEvent, type DownloadTally } from "./update-progress";
import "./UpdateCard.css";

/** Where the card stands; the two failure states show the error and offer a new check. */
export type UpdateStatus =
  | "idle"
  | "checking"
  | "available"
  | "up-to-date"
  | "downloading"
  | "check-failed"
  | "update-failed";

const FAILURE_TITLES: Partial<Record<UpdateStatus, string>> = {
  "check-failed": "Update check failed",
  "update-failed": "Update failed",
};

/** Checks for a newer version of the application and installs it. */
export function UpdateCard() {
  const [status, setStatus] = useState<UpdateStatus>("idle");
  const [version, setVersion] = useState<string | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const tally = useRef<DownloadTally>(EMPTY_TALLY);

  async function checkForUpdate() {
    setStatus("checking");
    setVersion(null);
    setProgress(null);
    setFailure(null);
    try {
      const update = await checkUpdate();
      if (update) {
        setVersion(update.version);
        setStatus("available");
      } else {
        setStatus("up-to-date");
      }
    } catch (e) {
      console.error("Update check failed:", e);
      setFailure(errorText(e));
      setStatus("check-failed");
    }
  }

  async function downloadAndInstall() {
    setStatus("downloading");
    setProgress(0);
    try {
      // The handle of the first check is not kept: the offer may have changed since.
      const update = await checkUpdate();
      if (!update) {
        setStatus("up-to-date");
        return;
      }
      tally.current = EMPTY_TALLY;
      await update.downloadAndInstall((event) => {
        const step = tallyDownloadEvent(tally.current, event);
        tally.current = step.tally;
        if (step.progress !== undefined) setProgress(step.progress);
      });
      await restartApp();
    } catch (e) {
      console.error("Update download/install failed:", e);
      setFailure(errorText(e));
      setStatus("update-failed");
    }
  }

  const failureTitle = FAILURE_TITLES[status];

  return (
    <section className="update-card" aria-labelledby="update-card-title">
      <h2 id="update-card-title" className="update-card-title">
        Update
      </h2>
      {status === "idle" && (
        <button type="button" className="update-card-button" onClick={() => void checkForUpdate()}>
          Check for updates
        </button>
      )}
      {status === "checking" && <p className="update-card-hint">Checking for updates...</p>}
      {status === "up-to-date" && (
        <div className="update-status is-ok" role="status">
          <span className="update-status-dot" aria-hidden="true" />
          <span className="update-status-label">You're up to date</span>
        </div>
      )}
      {status === "available" && (
        <>
          <div className="update-status is-update" role="status">
            <span className="update-status-dot" aria-hidden="true" />
            <span className="update-status-label">Version {version} is available</span>
          </div>
          <button type="button" className="update-card-button" onClick={() => void downloadAndInstall()}>
            Download and install
          </button>
        </>
      )}
      {status === "downloading" && (
        <>
          <p className="update-card-hint">{downloadingHint(progress)}</p>
          {progress !== null && (
            <div
              className="update-progress"
              role="progressbar"
              aria-label="Download progress"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={progress}
            >
              <div className="update-progress-fill" style={{ width: `${progress}%` }} />
            </div>
          )}
        </>
      )}
      {failureTitle !== undefined && (
        <>
          <div className="update-status is-error" role="alert">
            <div className="update-status-row">
              <span className="update-status-dot" aria-hidden="true" />
              <span className="update-status-label">{failureTitle}</span>
            </div>
            {failure && <p className="update-status-message">{failure}</p>}
          </div>
          <button type="button" className="update-card-button" onClick={() => void checkForUpdate()}>
            Try again
          </button>
        </>
      )}
    </section>
  );
}
