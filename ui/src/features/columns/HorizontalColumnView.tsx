import { memo, useCallback, useRef } from "react";
import { fileColumns, keptEarlierSets } from "../../lib/columns";
import { CutLabel } from "../../components/CutLabel";
import { formatCount } from "../../lib/locale";
import type { FileEntry } from "../../lib/types";
import "./HorizontalColumnView.css";

export interface HorizontalColumnViewProps {
  files: FileEntry[];
  skipDuplicateColumns: boolean;
  onToggleExcludedColumn: (readablePos: number, column: string) => void;
  onExcludeAllColumns: (readablePos: number) => void;
  onIncludeAllColumns: (readablePos: number) => void;
  onResetExcludedColumns: () => void;
}

interface FileChipProps {
  position: number;
  column: string;
  isDuplicate: boolean;
  isExcluded: boolean;
  onToggle: (position: number, column: string) => void;
}

// Memoised: a click draws again only the chip whose look changed, not every column of every file.
const FileChip = memo(function FileChip({ position, column, isDuplicate, isExcluded, onToggle }: FileChipProps) {
  if (isDuplicate) {
    return (
      <span className="column-chip is-duplicate" title="Skipped (duplicate)">
        <CutLabel text={column} hint="Skipped (duplicate)" />
      </span>
    );
  }
  const hint = isExcluded ? "Click to include" : "Click to exclude";
  return (
    <button
      type="button"
      className={"column-chip " + (isExcluded ? "is-excluded" : "is-included")}
      title={hint}
      aria-pressed={!isExcluded}
      onClick={() => onToggle(position, column)}
    >
      <CutLabel text={column} hint={hint} />
    </button>
  );
});

export function HorizontalColumnView({
  files,
  skipDuplicateColumns,
  onToggleExcludedColumn,
  onExcludeAllColumns,
  onIncludeAllColumns,
  onResetExcludedColumns,
}: HorizontalColumnViewProps) {
  // The same function from render to render, calling the page's latest handler.
  const latestToggle = useRef(onToggleExcludedColumn);
  latestToggle.current = onToggleExcludedColumn;
  const toggle = useCallback((position: number, column: string) => latestToggle.current(position, column), []);
  const keptEarlier = keptEarlierSets(files);
  const anyExcluded = files.some((entry) => entry.config.excludedColumns.length > 0);

  return (
    <>
      {files.map((entry, position) => {
        const excluded = new Set(entry.config.excludedColumns);
        return (
          <div key={entry.meta.path} className="column-section" aria-label={entry.meta.filename} role="group">
            <div className="column-section-header">
              <span className="horizontal-file-name">{entry.meta.filename}</span>
              <span className="horizontal-file-rows">{formatCount(entry.meta.rowCount)} rows</span>
              <span className="column-actions horizontal-actions">
                <button type="button" className="column-action" onClick={() => onIncludeAllColumns(position)}>
                  Select all
                </button>
                <button type="button" className="column-action" onClick={() => onExcludeAllColumns(position)}>
                  Deselect all
                </button>
                {position === 0 && anyExcluded && (
                  <button type="button" className="column-action" onClick={onResetExcludedColumns}>
                    Reset all
                  </button>
                )}
              </span>
            </div>
            <div className="column-chips">
              {fileColumns(entry).map((column, columnIdx) => (
                <FileChip
                  key={columnIdx}
                  position={position}
                  column={column}
                  isDuplicate={skipDuplicateColumns && keptEarlier[position].has(column)}
                  isExcluded={excluded.has(column)}
                  onToggle={toggle}
                />
              ))}
            </div>
          </div>
        );
      })}
    </>
  );
}
