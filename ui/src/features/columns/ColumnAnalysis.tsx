import { useBulkChange } from "../../hooks/use-bulk-change";
import type { MergeDirection } from "../../lib/types";
import { HorizontalColumnView, type HorizontalColumnViewProps } from "./HorizontalColumnView";
import { VerticalColumnView, type VerticalColumnViewProps } from "./VerticalColumnView";
import "./ColumnAnalysis.css";

/** Everything either view needs; `files` holds the readable files only, in list order. */
export type ColumnAnalysisProps = Omit<VerticalColumnViewProps, "bulk"> &
  HorizontalColumnViewProps & {
    direction: MergeDirection;
  };

export function ColumnAnalysis(props: ColumnAnalysisProps) {
  const { ref, bulk } = useBulkChange<HTMLElement>();
  return (
    <section ref={ref} className="column-analysis" aria-label="Columns">
      {props.direction === "vertical" ? (
        <VerticalColumnView
          files={props.files}
          sharedColumns={props.sharedColumns}
          keepUnmatched={props.keepUnmatched}
          selectedUnmatched={props.selectedUnmatched}
          onUnmatchedSelectionChange={props.onUnmatchedSelectionChange}
          onToggleVerticalExclusion={props.onToggleVerticalExclusion}
          onResetExcludedColumns={bulk(props.onResetExcludedColumns)}
          bulk={bulk}
          matchedColumnOrder={props.matchedColumnOrder}
          onReorderMatchedColumns={props.onReorderMatchedColumns}
        />
      ) : (
        <HorizontalColumnView
          files={props.files}
          skipDuplicateColumns={props.skipDuplicateColumns}
          joinKeys={props.joinKeys}
          onToggleExcludedColumn={props.onToggleExcludedColumn}
          onExcludeAllColumns={bulk(props.onExcludeAllColumns)}
          onIncludeAllColumns={bulk(props.onIncludeAllColumns)}
          onResetExcludedColumns={bulk(props.onResetExcludedColumns)}
        />
      )}
    </section>
  );
}
