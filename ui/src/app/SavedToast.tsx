import { fileNameOf } from "../lib/paths";
import "./SavedToast.css";

interface SavedToastProps {
  savedPath: string;
  onRevealSavedFile: () => void;
}

export function SavedToast({ savedPath, onRevealSavedFile }: SavedToastProps) {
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
