import { useEffect, useState, type ReactNode } from "react";
import { DraggingOver } from "../features/files/dragging-over";
import { onDragDropEvent } from "../native";
import "./WindowDropArea.css";

interface WindowDropAreaProps {
  /** Files dropped on the window. */
  onDrop: (paths: string[]) => void;
  children: ReactNode;
}

/**
 * The page's content, which takes files dropped on the window and frames itself while they are
 * dragged over it. The drag state lives here, not in the page: the page's parts are given as
 * children, so a drag draws again only what reads useDraggingOver, not the column card with its
 * thousands of chips.
 */
export function WindowDropArea({ onDrop, children }: WindowDropAreaProps) {
  const [isDraggingOver, setIsDraggingOver] = useState(false);

  // Renewed with every new onDrop so a drop always sees the current list.
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let active = true;
    onDragDropEvent((event) => {
      if (event.type === "enter") {
        setIsDraggingOver(true);
      } else if (event.type === "leave") {
        setIsDraggingOver(false);
      } else if (event.type === "drop") {
        setIsDraggingOver(false);
        onDrop(event.paths);
      }
    }).then(
      (stop) => {
        if (active) unlisten = stop;
        else stop();
      },
      () => undefined, // Without the subscription dropping does nothing; browsing still works.
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [onDrop]);

  return (
    <div id="app-content">
      <div className={"drag-frame" + (isDraggingOver ? " is-shown" : "")} aria-hidden="true">
        <span className="drag-frame-edge is-top" />
        <span className="drag-frame-edge is-right" />
        <span className="drag-frame-edge is-bottom" />
        <span className="drag-frame-edge is-left" />
      </div>
      <DraggingOver.Provider value={isDraggingOver}>{children}</DraggingOver.Provider>
    </div>
  );
}
