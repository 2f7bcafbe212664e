import type { FileEntry, MergeDirection } from "../lib/types";
import { HorizontalColumnView } from "./HorizontalColumnView";
import { VerticalColumnView } from "./VerticalColumnView";
import "./ColumnAnalysis.css";

export interface ColumnAnalysisProps {
  /** The readable files only, in list order. */
  files: FileEntry[];
  sharedColumns: ReadonlySet<string>;
  direction: MergeDirection;
  keepUnmatched: boolean;
  selectedUnmatched: string[];
  onUnmatchedSelectionChange: (selection: string[]) => void;
  onToggleVerticalExclusion: (column: string) => void;
  onResetExcludedColumns: () => void;
  matchedColumnOrder: string[];
  onReorderMatchedColumns: (from: number, to: number) => void;
  skipDuplicateColumns: boolean;
  onToggleExcludedColumn: (readablePos: number, column: string) => void;
  onExcludeAllColumns: (readablePos: number) => void;
  onIncludeAllColumns: (readablePos: number) => void;
}

export function ColumnAnalysis(props: ColumnAnalysisProps) {
  return (
    <section className="column-analysis" aria-label="Columns">
      {props.direction === "vertical" ? (
        <VerticalColumnView
          files={props.files}
          sharedColumns={props.sharedColumns}
          keepUnmatched={props.keepUnmatched}
          selectedUnmatched={props.selectedUnmatched}
          onUnmatchedSelectionChange={props.onUnmatchedSelectionChange}
          onToggleVerticalExclusion={props.onToggleVerticalExclusion}
          onResetExcludedColumns={props.onResetExcludedColumns}
          matchedColumnOrder={props.matchedColumnOrder}
          onReorderMatchedColumns={props.onReorderMatchedColumns}
        />
      ) : (
        <HorizontalColumnView
          files={props.files}
          skipDuplicateColumns={props.skipDuplicateColumns}
          onToggleExcludedColumn={props.onToggleExcludedColumn}
          onExcludeAllColumns={props.onExcludeAllColumns}
          onIncludeAllColumns={props.onIncludeAllColumns}
          onResetExcludedColumns={props.onResetExcludedColumns}
        />
      )}
    </section>
  );
}
