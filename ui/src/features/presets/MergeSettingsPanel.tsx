import "./MergeSettingsPanel.css";

interface MergeSettingsPanelProps {
  isNamingPreset: boolean;
  presetName: string;
  savedPresetName: string | null;
  onStartNaming: () => void;
  onPresetNameChange: (name: string) => void;
  /** Saves under the typed text; only called with a text that is not blank. */
  onSave: (name: string) => void;
  onCancel: () => void;
}

function TickIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M2.5 6.3 5 8.7 9.6 3.4" />
    </svg>
  );
}

export function MergeSettingsPanel({
  isNamingPreset,
  presetName,
  savedPresetName,
  onStartNaming,
  onPresetNameChange,
  onSave,
  onCancel,
}: MergeSettingsPanelProps) {
  const blank = presetName.trim() === "";
  let control;
  if (isNamingPreset) {
    control = (
      <div className="merge-settings-naming">
        <input
          className="merge-settings-input"
          type="text"
          aria-label="Settings name"
          placeholder="Settings name…"
          autoFocus
          value={presetName}
          onChange={(event) => onPresetNameChange(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              if (!blank) onSave(presetName);
            } else if (event.key === "Escape") {
              event.preventDefault();
              onCancel();
            }
          }}
        />
        <button type="button" className="merge-settings-save" disabled={blank} onClick={() => onSave(presetName)}>
          Save
        </button>
        <button type="button" className="merge-settings-cancel" onClick={onCancel}>
          Cancel
        </button>
      </div>
    );
  } else if (savedPresetName !== null) {
    control = (
      <div className="merge-settings-saved" role="status" key={savedPresetName}>
        <TickIcon />
        <span>
          Saved as <strong>{savedPresetName}</strong>
        </span>
      </div>
    );
  } else {
    control = (
      <button type="button" className="merge-settings-start" onClick={onStartNaming}>
        Save settings
      </button>
    );
  }
  return (
    <section className="merge-settings-panel" aria-label="Save Current Settings">
      <div className="merge-settings-label">Save Current Settings</div>
      <div className="merge-settings-control">{control}</div>
    </section>
  );
}
