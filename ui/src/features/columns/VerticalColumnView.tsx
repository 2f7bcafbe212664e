import { memo, type KeyboardEvent } from "react";
import { nearestItem, usePointerReorder, type PointerReorder } from "../../hooks/use-pointer-reorder";
import { CutLabel } from "../../components/CutLabel";
import { useDrawnCount } from "../../hooks/use-drawn-count";
import { useLatest } from "../../hooks/use-latest";
import { filesKey, verticalLists } from "../../lib/columns";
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
  /** Wraps a change that restyles many chips at once, so that they do not fade one by one. */
  bulk: <A extends unknown[]>(change: (...args: A) => void) => (...args: A) => void;
}

/** Moves of this many pixels or fewer still count as a click. */
const CLICK_SLOP_PX = 4;

interface MatchedChipProps {
  column: string;
  isExcluded: boolean;
  isPressed: boolean;
  /** The insertion marker stands before this chip. */
  isDropTarget: boolean;
  itemRef: (element: HTMLElement | null) => void;
  handlers: ReturnType<PointerReorder["pressHandlers"]>;
  onToggle: (column: string) => void;
}

// Memoised: a click, a drag step or a new selection draws again only the chips whose look changed.
const MatchedChip = memo(function MatchedChip({
  column,
  isExcluded,
  isPressed,
  isDropTarget,
  itemRef,
  handlers,
  onToggle,
}: MatchedChipProps) {
  const hint = isExcluded ? "Click to include · drag to reorder" : "Click to exclude · drag to reorder";
  const chipClass = [
    "column-chip",
    "vertical-chip",
    isExcluded ? "is-excluded-quiet" : "is-included",
    isPressed ? "is-pressed" : "",
  ]
    .filter(Boolean)
    .join(" ");

  // Pointer presses toggle on release; the keyboard still toggles through the button's own activation.
  function handleKeyDown(event: KeyboardEvent<HTMLButtonElement>) {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onToggle(column);
    }
  }

  const chip = (
    <button
      type="button"
      ref={itemRef}
      className={chipClass}
      title={hint}
      aria-pressed={!isExcluded}
      {...handlers}
      onKeyDown={handleKeyDown}
    >
      <CutLabel text={column} hint={hint} />
    </button>
  );
  // Only the drop target is wrapped, so its marker wraps to a new line with it: a wrapper for
  // each of thousands of chips added that many boxes to style and lay out.
  if (!isDropTarget) return chip;
  return (
    <span className="vertical-chip-slot">
      <span className="vertical-marker" aria-hidden="true" />
      {chip}
    </span>
  );
});

interface UnmatchedChipProps {
  column: string;
  isExcluded: boolean;
  isSelected: boolean;
  onClick: (column: string) => void;
}

const UnmatchedChip = memo(function UnmatchedChip({ column, isExcluded, isSelected, onClick }: UnmatchedChipProps) {
  const chipClass = isExcluded ? "is-excluded-quiet" : isSelected ? "is-selected" : "is-unmatched";
  const hint = isSelected ? "Click to exclude" : "Click to include";
  return (
    <button
      type="button"
      className={"column-chip unmatched-chip " + chipClass}
      title={hint}
      aria-pressed={isSelected}
      onClick={() => onClick(column)}
    >
      {isSelected && <span className="column-chip-tick">✓</span>}
      <CutLabel text={column} hint={hint} />
    </button>
  );
});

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
  bulk,
}: VerticalColumnViewProps) {
  const { matched, unmatched, excluded } = verticalLists(files, sharedColumns, matchedColumnOrder);
  // A press on a chip toggles it on release; moved further, the chip nearest the pointer is the target.
  const { dragIndex, dropIndex, itemRef, pressHandlers } = usePointerReorder({
    slop: CLICK_SLOP_PX,
    targetAt: nearestItem,
    onReorder: onReorderMatchedColumns,
    onClick: (index) => onToggleVerticalExclusion(matched[index]),
  });

  const toggleExclusion = useLatest(onToggleVerticalExclusion);

  const handleUnmatchedClick = useLatest((column: string) => {
    if (excluded.has(column)) {
      onToggleVerticalExclusion(column);
    } else if (selectedUnmatched.includes(column)) {
      onUnmatchedSelectionChange(selectedUnmatched.filter((name) => name !== column));
    } else {
      onUnmatchedSelectionChange([...selectedUnmatched, column]);
    }
  });
  const selected = new Set(selectedUnmatched);
  // Thousands of chips are drawn a screenful first and the rest in later steps.
  const drawn = useDrawnCount(matched.length + (keepUnmatched ? unmatched.length : 0), filesKey(files));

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
        <div className="column-chips vertical-matched">
          {dragging && <span className="vertical-drag-cover" aria-hidden="true" />}
          {matched.length === 0 && <span className="column-empty">No columns in common</span>}
          {matched.slice(0, drawn).map((column, index) => (
            <MatchedChip
              key={column}
              column={column}
              isExcluded={excluded.has(column)}
              isPressed={dragIndex === index}
              isDropTarget={showMarker && dropIndex === index}
              itemRef={itemRef(index)}
              handlers={pressHandlers(index)}
              onToggle={toggleExclusion}
            />
          ))}
        </div>
      </div>
      {keepUnmatched && unmatched.length > 0 && (
        <div className="column-section">
          <div className="column-section-header">
            <span>
              Unmatched columns <span className="column-count is-amber">{unmatched.length}</span>
            </span>
            <span className="column-actions">
              <button type="button" className="column-action" onClick={bulk(() => onUnmatchedSelectionChange([...unmatched]))}>
                All
              </button>
              <button type="button" className="column-action" onClick={bulk(() => onUnmatchedSelectionChange([]))}>
                None
              </button>
            </span>
          </div>
          <div className="column-chips">
            {unmatched.slice(0, Math.max(0, drawn - matched.length)).map((column) => {
              const isExcluded = excluded.has(column);
              return (
                <UnmatchedChip
                  key={column}
                  column={column}
                  isExcluded={isExcluded}
                  isSelected={!isExcluded && selected.has(column)}
                  onClick={handleUnmatchedClick}
                />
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
