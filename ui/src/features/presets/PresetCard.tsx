import { presetSummary } from "./presets";
import { joinKeyOf } from "../../lib/columns";
import { CutLabel } from "../../components/CutLabel";
import type { Preset } from "../../lib/types";
import "./PresetCard.css";

interface PresetCardProps {
  preset: Preset;
  open: boolean;
  applying: boolean;
  message: string | null;
  onToggle: () => void;
  onEdit: () => void;
  onApply: () => void;
  onDelete: () => void;
}

function ChevronIcon() {
  return (
    <svg className="preset-card-chevron" width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M4.5 2.5 8 6l-3.5 3.5" />
    </svg>
  );
}

function CrossIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" aria-hidden="true">
      <path d="M2.5 2.5l5 5M7.5 2.5l-5 5" />
    </svg>
  );
}

function LinkIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 12 12" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M5 7a2.5 2.5 0 0 0 3.5 0l1.8-1.8a2.5 2.5 0 0 0-3.5-3.5L6 2.5" />
      <path d="M7 5a2.5 2.5 0 0 0-3.5 0L1.7 6.8a2.5 2.5 0 0 0 3.5 3.5L6 9.5" />
    </svg>
  );
}

function PresetDetails({ preset }: { preset: Preset }) {
  if (preset.direction !== "horizontal") {
    if (preset.matchedColumnOrder.length === 0) {
      return <div className="preset-card-empty">No column order saved.</div>;
    }
    return (
      <div className="preset-card-chips">
        {preset.matchedColumnOrder.map((column, idx) => (
          <span className="preset-card-chip" key={idx}>
            <span className="preset-card-chip-number">{idx + 1}</span>
            <CutLabel text={column} />
          </span>
        ))}
      </div>
    );
  }
  if (preset.fileColumns.length === 0) {
    return <div className="preset-card-empty">No column selection saved.</div>;
  }
  return (
    <>
      {preset.fileColumns.map((entry, position) => {
        const key = joinKeyOf(preset.joinColumns, position);
        return (
          <div className="preset-card-group" key={position}>
            <div className="preset-card-group-title">
              {position === 0 ? "Main file" : `File ${position + 1}`} — {entry.filename}
            </div>
            {entry.includedColumns.length === 0 ? (
              <div className="preset-card-empty">No columns selected</div>
            ) : (
              <div className="preset-card-chips">
                {entry.includedColumns.map((column, idx) =>
                  column === key ? (
                    <span className="preset-card-chip is-join" key={idx} title="Join column">
                      <LinkIcon />
                      <CutLabel text={column} hint="Join column" />
                    </span>
                  ) : (
                    <span className="preset-card-chip" key={idx}>
                      <CutLabel text={column} />
                    </span>
                  ),
                )}
              </div>
            )}
          </div>
        );
      })}
    </>
  );
}

export function PresetCard({ preset, open, applying, message, onToggle, onEdit, onApply, onDelete }: PresetCardProps) {
  return (
    <article className={"preset-card" + (open ? " is-open" : "")} aria-label={preset.name}>
      <div className="preset-card-header" onClick={onToggle}>
        <button type="button" className="preset-card-toggle" aria-expanded={open}>
          <ChevronIcon />
          <span className="preset-card-heading">
            <span className="preset-card-name">{preset.name}</span>
            <span className="preset-card-meta">
              {presetSummary(preset)} · <span className="preset-card-date">{preset.savedAt}</span>
            </span>
          </span>
        </button>
        <div className="preset-card-actions" onClick={(event) => event.stopPropagation()}>
          <button type="button" className="preset-card-edit" onClick={onEdit}>
            Edit
          </button>
          <button type="button" className="preset-card-apply" disabled={applying} onClick={onApply}>
            {applying ? "Applying…" : "Apply"}
          </button>
        </div>
      </div>
      {open && (
        <div className="preset-card-details">
          <PresetDetails preset={preset} />
          <div className="preset-card-details-footer">
            <button type="button" className="preset-card-delete" onClick={onDelete}>
              <CrossIcon />
              Delete
            </button>
          </div>
        </div>
      )}
      {message !== null && (
        <div className="preset-card-message" role="alert">
          {message}
        </div>
      )}
    </article>
  );
}
