import type { KeyboardEvent } from "react";
import { nearestItem, usePointerReorder } from "../../hooks/use-pointer-reorder";
import { CutLabel } from "../../components/CutLabel";
import { verticalLists } from "../../lib/columns";
import type { FileEntry } from "../../lib/types";
import "./VerticalColumnView.css";

export interface VerticalColumnViewProps {
  files: FileEntry[];
  sharedColumns: ReadonlySet<string>;
  keepUnmatched: boolean;
  selectedUnmatched: string[];
  onUnmatchedSelectionChange: (selection: string[]) => void;
  onToggleVerticalExclusion: (column: string) => void;
  onResetExcludedColumns: () => void;
  matchedColumnOrder: string[];
  onReorderMatchedColumns: (from: number, to: number) => void;
}

/** Moves of this many pixels or fewer still count as a click. */
const CLICK_SLOP_PX = 4;

export function VerticalColumnView({
  files,
  sharedColumns,
  keepUnmatched,
  selectedUnmatched,
  onUnmatchedSelectionChange,
  onToggleVerticalExclusion,
  onResetExcludedColumns,
  matchedColumnOrder,
  onReorderMatchedColumns,
}: VerticalColumnViewProps) {
  const { matched, unmatched, excluded } = verticalLists(files, sharedColumns, matchedColumnOrder);
  // A press on a chip toggles it on release; moved further, the chip nearest the pointer is the target.
  const { dragIndex, dropIndex, itemRef, pressHandlers } = usePointerReorder({
    slop: CLICK_SLOP_PX,
    targetAt: nearestItem,
    onReorder: onReorderMatchedColumns,
    onClick: (index) => onToggleVerticalExclusion(matched[index]),
  });

  // Pointer presses toggle on release; the keyboard still toggles through the button's own activation.
  function handleKeyDown(column: string, event: KeyboardEvent<HTMLButtonElement>) {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onToggleVerticalExclusion(column);
    }
  }

  function handleUnmatchedClick(column: string) {
    if (excluded.has(column)) {
      onToggleVerticalExclusion(column);
    } else if (selectedUnmatched.includes(column)) {
      onUnmatchedSelectionChange(selectedUnmatched.filter((name) => name !== column));
    } else {
      onUnmatchedSelectionChange([...selectedUnmatched, column]);
    }
  }

  const dragging = dragIndex !== null;
  const showMarker = dropIndex !== null && dropIndex !== dragIndex;

  return (
    <>
      <div className="column-section">
        <div className="column-section-header">
          <span>
            Matched columns <span className="column-count">{matched.length}</span>
          </span>
          {excluded.size > 0 && (
            <span className="column-actions">
              <button type="button" className="column-action" onClick={onResetExcludedColumns}>
                Reset
              </button>
            </span>
          )}
        </div>
        <div className={"column-chips vertical-matched" + (dragging ? " is-dragging" : "")}>
          {matched.length === 0 && <span className="column-empty">No columns in common</span>}
          {matched.map((column, index) => {
            const isExcluded = excluded.has(column);
            const hint = isExcluded ? "Click to include · drag to reorder" : "Click to exclude · drag to reorder";
            const chipClass = [
              "column-chip",
              "vertical-chip",
              isExcluded ? "is-excluded-quiet" : "is-included",
              dragIndex === index ? "is-pressed" : "",
            ]
              .filter(Boolean)
              .join(" ");
            return (
              <span key={column} className="vertical-chip-slot">
                {showMarker && dropIndex === index && <span className="vertical-marker" aria-hidden="true" />}
                <button
                  type="button"
                  ref={itemRef(index)}
                  className={chipClass}
                  title={hint}
                  aria-pressed={!isExcluded}
                  {...pressHandlers(index)}
                  onKeyDown={(event) => handleKeyDown(column, event)}
                >
                  <CutLabel text={column} hint={hint} />
                </button>
              </span>
            );
          })}
        </div>
      </div>
      {keepUnmatched && unmatched.length > 0 && (
        <div className="column-section">
          <div className="column-section-header">
            <span>
              Unmatched columns <span className="column-count is-amber">{unmatched.length}</span>
            </span>
            <span className="column-actions">
              <button type="button" className="column-action" onClick={() => onUnmatchedSelectionChange([...unmatched])}>
                All
              </button>
              <button type="button" className="column-action" onClick={() => onUnmatchedSelectionChange([])}>
                None
              </button>
            </span>
          </div>
          <div className="column-chips">
            {unmatched.map((column) => {
              const isExcluded = excluded.has(column);
              const isSelected = !isExcluded && selectedUnmatched.includes(column);
              const chipClass = isExcluded ? "is-excluded-quiet" : isSelected ? "is-selected" : "is-unmatched";
              const hint = isSelected ? "Click to exclude" : "Click to include";
              return (
                <button
                  key={column}
                  type="button"
                  className={"column-chip " + chipClass}
                  title={hint}
                  aria-pressed={isSelected}
                  onClick={() => handleUnmatchedClick(column)}
                >
                  {isSelected && <span className="column-chip-tick">✓</span>}
                  <CutLabel text={column} hint={hint} />
                </button>
              );
            })}
          </div>
          {selectedUnmatched.length > 0 && (
            <div className="column-hint">
              {`${selectedUnmatched.length} of ${unmatched.length} unmatched column${unmatched.length === 1 ? "" : "s"} will be included`}
            </div>
          )}
        </div>
      )}
    </>
  );
}
