import { fileColumns, keptEarlierSets } from "../../lib/columns";
import { CutLabel } from "../../components/CutLabel";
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

export function HorizontalColumnView({
  files,
  skipDuplicateColumns,
  joinKeys,
  onToggleExcludedColumn,
  onExcludeAllColumns,
  onIncludeAllColumns,
  onResetExcludedColumns,
}: HorizontalColumnViewProps) {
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
              {fileColumns(entry).map((column, columnIdx) => {
                const leftOut =
                  column === joinKeys[position]
                    ? "Join column"
                    : skipDuplicateColumns && keptEarlier[position].has(column)
                      ? "Skipped (duplicate)"
                      : null;
                if (leftOut !== null) {
                  return (
                    <span key={columnIdx} className="column-chip is-duplicate" title={leftOut}>
                      <CutLabel text={column} hint={leftOut} />
                    </span>
                  );
                }
                const isExcluded = excluded.has(column);
                const hint = isExcluded ? "Click to include" : "Click to exclude";
                return (
                  <button
                    key={columnIdx}
                    type="button"
                    className={"column-chip " + (isExcluded ? "is-excluded" : "is-included")}
                    title={hint}
                    aria-pressed={!isExcluded}
                    onClick={() => onToggleExcludedColumn(position, column)}
                  >
                    <CutLabel text={column} hint={hint} />
                  </button>
                );
              })}
            </div>
          </div>
        );
      })}
    </>
  );
}
