import { memo } from "react";
import { fileColumns, filesKey, keptEarlierSets } from "../../lib/columns";
import { CutLabel } from "../../components/CutLabel";
import { useDrawnCount } from "../../hooks/use-drawn-count";
import { useLatest } from "../../hooks/use-latest";
import { formatCount } from "../../lib/locale";
import type { FileEntry } from "../../lib/types";
import "./HorizontalColumnView.css";

export interface HorizontalColumnViewProps {
  files: FileEntry[];
  skipDuplicateColumns: boolean;
  /** Per file, the key column a join matches on without writing it, or "". */
  joinKeys: readonly string[];
  onToggleExcludedColumn: (readablePos: number, column: string) => void;
  onExcludeAllColumns: (readablePos: number) => void;
  onIncludeAllColumns: (readablePos: number) => void;
  onResetExcludedColumns: () => void;
}

interface FileChipProps {
  position: number;
  column: string;
  // Why the chip is not written ("Join column", "Skipped (duplicate)"), or null when it may be.
  leftOut: string | null;
  isExcluded: boolean;
  onToggle: (position: number, column: string) => void;
}

// Memoised: a click draws again only the chip whose look changed, not every column of every file.
const FileChip = memo(function FileChip({ position, column, leftOut, isExcluded, onToggle }: FileChipProps) {
  if (leftOut !== null) {
    return (
      <span className="column-chip is-duplicate" title={leftOut}>
        <CutLabel text={column} hint={leftOut} />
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
  joinKeys,
  onToggleExcludedColumn,
  onExcludeAllColumns,
  onIncludeAllColumns,
  onResetExcludedColumns,
}: HorizontalColumnViewProps) {
  const toggle = useLatest(onToggleExcludedColumn);
  const keptEarlier = keptEarlierSets(files);
  const anyExcluded = files.some((entry) => entry.config.excludedColumns.length > 0);
  const columns = files.map(fileColumns);
  // Where each file's chips start among all files' chips.
  const starts: number[] = [];
  let total = 0;
  for (const names of columns) {
    starts.push(total);
    total += names.length;
  }
  // Thousands of chips are drawn a screenful first and the rest in later steps, file after file.
  const drawn = useDrawnCount(total, filesKey(files));

  return (
    <>
      {files.map((entry, position) => {
        const excluded = new Set(entry.config.excludedColumns);
        const shown = columns[position].slice(0, Math.max(0, drawn - starts[position]));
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
              {shown.map((column, columnIdx) => (
                <FileChip
                  key={columnIdx}
                  position={position}
                  column={column}
                  leftOut={
                    column === joinKeys[position]
                      ? "Join column"
                      : skipDuplicateColumns && keptEarlier[position].has(column)
                        ? "Skipped (duplicate)"
                        : null
                  }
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
