import { FORMAT_CHOICES, filesAndRowsLine } from "./merge-request";
import type { OutputFormat } from "../../lib/types";
import "./SaveAsPanel.css";

interface SaveAsPanelProps {
  format: OutputFormat;
  onFormatChange: (format: OutputFormat) => void;
  onMerge: () => void;
  isMerging: boolean;
  /** The readable files. */
  fileCount: number;
  rowCount: number;
}

function DownloadIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M7 1.75v7.5M3.9 6.2 7 9.25l3.1-3.05M2 12.25h10" />
    </svg>
  );
}

export function SaveAsPanel({ format, onFormatChange, onMerge, isMerging, fileCount, rowCount }: SaveAsPanelProps) {
  return (
    <section className="save-as-panel" aria-label="Save as">
      <div className="save-as-title">Save as</div>
      <div className="save-as-body">
        <div className="save-as-formats" role="group" aria-label="Output format">
          {FORMAT_CHOICES.map(({ value, label }) => (
            <button
              key={value}
              type="button"
              aria-pressed={format === value}
              className={"save-as-format" + (format === value ? " is-active" : "")}
              onClick={() => onFormatChange(value)}
            >
              {label}
            </button>
          ))}
        </div>
        <button type="button" className="save-as-merge" disabled={isMerging} onClick={onMerge}>
          {isMerging ? (
            <>
              <span className="save-as-spinner" aria-hidden="true" />
              Merging...
            </>
          ) : (
            <>
              <DownloadIcon />
              Merge &amp; Save
            </>
          )}
        </button>
      </div>
      <div className="save-as-summary">{filesAndRowsLine(fileCount, rowCount)}</div>
    </section>
  );
}
