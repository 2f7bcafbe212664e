import { useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { CutLabel } from "./CutLabel";
import { verticalLists } from "../lib/columns";
import type { FileEntry } from "../lib/types";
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

interface Press {
  index: number;
  x: number;
  y: number;
  moved: boolean;
}

/** The chip whose centre is nearest to the point; the earlier chip wins a tie. */
function nearestChip(chips: readonly (HTMLElement | null)[], x: number, y: number): number | null {
  let best: number | null = null;
  let bestDistance = Infinity;
  chips.forEach((chip, idx) => {
    if (!chip) return;
    const box = chip.getBoundingClientRect();
    const distance = Math.hypot(box.left + box.width / 2 - x, box.top + box.height / 2 - y);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = idx;
    }
  });
  return best;
}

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
  const chipRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const pressRef = useRef<Press | null>(null);
  const dropRef = useRef<number | null>(null);
  const [dragIndex, setDragIndex] = useState<number | null>(null);
  const [dropIndex, setDropIndex] = useState<number | null>(null);

  function clearDrag() {
    pressRef.current = null;
    dropRef.current = null;
    setDragIndex(null);
    setDropIndex(null);
  }

  function handlePointerDown(index: number, event: PointerEvent<HTMLButtonElement>) {
    if (event.button !== 0) return;
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // Capture is a convenience; moves over the chip itself still arrive.
    }
    pressRef.current = { index, x: event.clientX, y: event.clientY, moved: false };
    dropRef.current = null;
    setDragIndex(index);
    setDropIndex(null);
  }

  function handlePointerMove(event: PointerEvent<HTMLButtonElement>) {
    const press = pressRef.current;
    if (!press) return;
    if (!press.moved && Math.hypot(event.clientX - press.x, event.clientY - press.y) > CLICK_SLOP_PX) {
      press.moved = true;
    }
    if (!press.moved) return;
    const target = nearestChip(chipRefs.current.slice(0, matched.length), event.clientX, event.clientY);
    if (target !== dropRef.current) {
      dropRef.current = target;
      setDropIndex(target);
    }
  }

  function handlePointerUp(column: string) {
    const press = pressRef.current;
    const drop = dropRef.current;
    clearDrag();
    if (!press) return;
    if (press.moved) {
      if (drop !== null && drop !== press.index) onReorderMatchedColumns(press.index, drop);
    } else {
      onToggleVerticalExclusion(column);
    }
  }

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
                  ref={(chip) => {
                    chipRefs.current[index] = chip;
                  }}
                  className={chipClass}
                  title={hint}
                  aria-pressed={!isExcluded}
                  onPointerDown={(event) => handlePointerDown(index, event)}
                  onPointerMove={handlePointerMove}
                  onPointerUp={() => handlePointerUp(column)}
                  onPointerCancel={clearDrag}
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
