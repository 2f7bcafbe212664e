import { createContext, useContext } from "react";

/** Whether files are being dragged over the window; given by the page around the drop zone. */
export const DraggingOver = createContext(false);

export function useDraggingOver(): boolean {
  return useContext(DraggingOver);
}
