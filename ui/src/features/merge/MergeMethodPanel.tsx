import { fileColumns } from "../../lib/columns";
import { joinHint, withJoinColumn } from "./merge-request";
import type { FileEntry, MergeDirection } from "../../lib/types";
import { JoinColumnSelect } from "./JoinColumnSelect";
import { MethodOption } from "./MethodOption";
import { OptionCheckbox } from "./OptionCheckbox";
import "./MergeMethodPanel.css";

interface MergeMethodPanelProps {
  direction: MergeDirection;
  keepUnmatched: boolean;
  renameDuplicates: boolean;
  skipDuplicateColumns: boolean;
  /** The readable files, in list order. */
  files: readonly FileEntry[];
  joinColumns: readonly string[];
  onDirectionChange: (direction: MergeDirection) => void;
  onKeepUnmatchedChange: (value: boolean) => void;
  onRenameDuplicatesChange: (value: boolean) => void;
  onSkipDuplicateColumnsChange: (value: boolean) => void;
  onJoinColumnsChange: (joinColumns: string[]) => void;
}

function StackedRowsIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 18 18" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinejoin="round">
      <rect x="2.5" y="2.5" width="13" height="3.5" rx="1" />
      <rect x="2.5" y="7.25" width="13" height="3.5" rx="1" />
      <rect x="2.5" y="12" width="13" height="3.5" rx="1" />
    </svg>
  );
}

function ColumnsIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 18 18" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinejoin="round">
      <rect x="2.5" y="2.5" width="3.5" height="13" rx="1" />
      <rect x="7.25" y="2.5" width="3.5" height="13" rx="1" />
      <rect x="12" y="2.5" width="3.5" height="13" rx="1" />
    </svg>
  );
}

export function MergeMethodPanel({
  direction,
  keepUnmatched,
  renameDuplicates,
  skipDuplicateColumns,
  files,
  joinColumns,
  onDirectionChange,
  onKeepUnmatchedChange,
  onRenameDuplicatesChange,
  onSkipDuplicateColumnsChange,
  onJoinColumnsChange,
}: MergeMethodPanelProps) {
  return (
    <section className="merge-method-panel" aria-label="Merge method">
      <div className="merge-method-title">Merge method</div>
      <div className="merge-method-options" role="radiogroup" aria-label="Merge method">
        <MethodOption
          active={direction === "vertical"}
          label="Vertically"
          description="Stack files row by row"
          icon={<StackedRowsIcon />}
          onClick={() => onDirectionChange("vertical")}
        >
          <OptionCheckbox
            checked={keepUnmatched}
            onChange={onKeepUnmatchedChange}
            label="Keep unmatched columns"
            description="Columns not in all files are kept, filled with empty cells"
          />
        </MethodOption>
        <div className="merge-method-divider" />
        <MethodOption
          active={direction === "horizontal"}
          label="Horizontally"
          description="Add columns side by side"
          icon={<ColumnsIcon />}
          onClick={() => onDirectionChange("horizontal")}
        >
          <div className="join-columns">
            <div className="join-columns-heading">Join on column</div>
            {files.map((entry, position) => (
              <div className="join-columns-row" key={position}>
                <span className="join-columns-number">{position + 1}.</span>
                <span className="join-columns-filename" title={entry.meta.filename}>
                  {entry.meta.filename}
                </span>
                <JoinColumnSelect
                  label={`Join column of file ${position + 1}`}
                  value={joinColumns[position] ?? ""}
                  columns={fileColumns(entry)}
                  onChange={(value) => onJoinColumnsChange(withJoinColumn(joinColumns, files.length, position, value))}
                />
              </div>
            ))}
            <div className="join-columns-hint">{joinHint(joinColumns)}</div>
          </div>
          <OptionCheckbox
            checked={renameDuplicates}
            onChange={onRenameDuplicatesChange}
            label="Rename duplicate columns"
            description="Columns with the same name get a suffix (e.g. Name → Name_2)"
          />
          <OptionCheckbox
            checked={skipDuplicateColumns}
            onChange={onSkipDuplicateColumnsChange}
            label="Do not add duplicate columns"
            description="Columns whose name already exists in the result are skipped"
          />
        </MethodOption>
      </div>
    </section>
  );
}
