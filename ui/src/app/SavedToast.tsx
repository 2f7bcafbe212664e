import { useEffect, useState } from "react";
import { fileNameOf } from "../lib/paths";
import "./SavedToast.css";

const SAVED_NOTICE_MS = 3500;

interface SavedToastProps {
  savedPath: string;
  onRevealSavedFile: () => void;
}

// Shows for a few seconds after it mounts; the page mounts a new one for every save.
export function SavedToast({ savedPath, onRevealSavedFile }: SavedToastProps) {
  const [visible, setVisible] = useState(true);
  useEffect(() => {
    const timer = window.setTimeout(() => setVisible(false), SAVED_NOTICE_MS);
    return () => window.clearTimeout(timer);
  }, []);
  if (!visible) return null;
  return (
    <div className="saved-toast-layer">
      <div className="saved-toast-card" role="status">
        <div className="saved-toast-check" aria-hidden="true">
          <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="#fff" strokeWidth="2.5" strokeLinecap="round" strokeLinejoin="round">
            <path d="M5 12.5 10 17.5 19 7" />
          </svg>
        </div>
        <div className="saved-toast-text">
          <div className="saved-toast-title">File saved</div>
          <div className="saved-toast-name" title={savedPath}>
            {fileNameOf(savedPath)}
          </div>
        </div>
        <button type="button" className="saved-toast-open" onClick={onRevealSavedFile}>
          Open folder
        </button>
      </div>
    </div>
  );
}
