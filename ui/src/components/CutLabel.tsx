import { memo } from "react";
import { useTextCut } from "../hooks/use-text-cut";
import "./CutLabel.css";

interface CutLabelProps {
  text: string;
  /** The tooltip of the element around the label, repeated after the text when it is cut. */
  hint?: string;
}

/**
 * A name that is cut with an ellipsis where its box ends. Only a cut name has
 * its own tooltip: the whole name, then the hint the element around it gives.
 */
export const CutLabel = memo(function CutLabel({ text, hint }: CutLabelProps) {
  const ref = useTextCut<HTMLSpanElement>(text, hint);
  return (
    <span ref={ref} className="cut-label">
      {text}
    </span>
  );
});
