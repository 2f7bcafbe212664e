import { useLayoutEffect, useRef } from "react";
import { itemAcross, usePointerReorder } from "../../hooks/use-pointer-reorder";
import { focusAfterRemoval } from "./removal-focus";
import { formatCount } from "../../lib/locale";
import type { FileEntry } from "../../lib/types";
import "./FileList.css";

interface FileListProps {
  files: FileEntry[];
  onRemove: (position: number) => void;
  onReorder: (from: number, to: number) => void;
}

function sizeLine(entry: FileEntry): string {
  const rows = formatCount(entry.meta.rowCount) + " rows";
  const columnCount = entry.meta.columns.length;
  return columnCount > 0 ? `${rows} · ${columnCount} cols` : rows;
}

function badgeClass(entry: FileEntry): string {
  if (entry.error !== null) return "file-badge is-failed";
  switch (entry.meta.format) {
    case "xlsx":
    case "xls":
      return "file-badge is-workbook";
    case "csv":
      return "file-badge is-csv";
    case "tsv":
      return "file-badge is-tsv";
    default:
      return "file-badge";
  }
}

function GripIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" fill="currentColor" aria-hidden="true">
      <circle cx="5" cy="3" r="1.2" />
      <circle cx="9" cy="3" r="1.2" />
      <circle cx="5" cy="7" r="1.2" />
      <circle cx="9" cy="7" r="1.2" />
      <circle cx="5" cy="11" r="1.2" />
      <circle cx="9" cy="11" r="1.2" />
    </svg>
  );
}

function CrossIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.2" strokeLinecap="round" aria-hidden="true">
      <path d="M6 6l12 12M18 6 6 18" />
    </svg>
  );
}

export function FileList({ files, onRemove, onReorder }: FileListProps) {
  // The grip starts the drag; the row under the pointer is the target, and outside
  // every row the last row under the pointer stays the target.
  const { dragIndex: dragged, dropIndex: over, itemRef, pressHandlers } = usePointerReorder({
    slop: 0,
    targetAt: itemAcross,
    onReorder,
    preventDefault: true,
  });

  // The removed row takes its focused button with it; the focus would fall to the page body.
  const listRef = useRef<HTMLUListElement>(null);
  const focusTarget = useRef<number | null>(null);
  useLayoutEffect(() => {
    const target = focusTarget.current;
    if (target === null) return;
    focusTarget.current = null;
    listRef.current?.querySelectorAll<HTMLButtonElement>("button.file-remove")[target]?.focus();
  }, [files]);

  function remove(position: number) {
    focusTarget.current = focusAfterRemoval(position, files.length);
    onRemove(position);
  }

  return (
    <ul ref={listRef} className={"file-list" + (dragged !== null ? " is-dragging" : "")} aria-label="Files">
      {files.map((entry, position) => {
        const failed = entry.error !== null;
        const rowClass = [
          "file-row",
          failed ? "is-failed" : "",
          dragged === position ? "is-dragged" : "",
          dragged !== null && over === position && dragged !== position ? "is-drop-target" : "",
        ]
          .filter(Boolean)
          .join(" ");
        return (
          <li
            key={entry.meta.path}
            ref={itemRef(position)}
            className={rowClass}
          >
            <span className="file-grip" aria-hidden="true" {...pressHandlers(position)}>
              <GripIcon />
            </span>
            <span className={badgeClass(entry)}>{entry.meta.format === "" ? "?" : entry.meta.format}</span>
            <div className="file-text">
              <div className="file-name" title={entry.meta.path}>
                {entry.meta.filename}
              </div>
              {failed ? (
                <div className="file-error" title={entry.error ?? undefined}>
                  {entry.error}
                </div>
              ) : (
                <div className="file-size">{sizeLine(entry)}</div>
              )}
            </div>
            <button type="button" className="file-remove" aria-label="Remove file" title="Remove file" onClick={() => remove(position)}>
              <CrossIcon />
            </button>
          </li>
        );
      })}
    </ul>
  );
}
