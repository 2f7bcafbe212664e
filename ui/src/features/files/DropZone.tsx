import { useRef, type ChangeEvent, type KeyboardEvent, type Ref } from "react";
import { openDialog } from "../../native";
import { useDraggingOver } from "./dragging-over";
import { ACCEPT_ATTRIBUTE, ACCEPTED_EXTENSIONS } from "../../lib/paths";
import "./DropZone.css";

interface DropZoneProps {
  onFilesAdded: (paths: string[]) => void;
  compact: boolean;
  /** The full form's area, which takes the focus when the last file is removed. */
  zoneRef?: Ref<HTMLDivElement>;
}

function UploadIcon() {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" fill="none" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4" />
      <path d="M17 8l-5-5-5 5" />
      <path d="M12 3v12" />
    </svg>
  );
}

function PlusIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.2" strokeLinecap="round" aria-hidden="true">
      <path d="M12 5v14M5 12h14" />
    </svg>
  );
}

export function DropZone({ onFilesAdded, compact, zoneRef }: DropZoneProps) {
  const isDraggingOver = useDraggingOver();
  const chooserRef = useRef<HTMLInputElement>(null);

  async function browse() {
    let answer: string | string[] | null;
    try {
      answer = await openDialog({
        multiple: true,
        filters: [{ name: "Data Files", extensions: [...ACCEPTED_EXTENSIONS] }],
      });
    } catch {
      // Without the native dialog the web view's own chooser still lets the user pick files.
      chooserRef.current?.click();
      return;
    }
    if (answer === null) return;
    onFilesAdded(Array.isArray(answer) ? answer : [answer]);
  }

  function handleKeyDown(event: KeyboardEvent) {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      void browse();
    }
  }

  function handleChosen(event: ChangeEvent<HTMLInputElement>) {
    const names = Array.from(event.target.files ?? [], (file) => file.name);
    if (names.length > 0) onFilesAdded(names);
    // Cleared so that choosing the same file again still reports a change.
    event.target.value = "";
  }

  // A sibling of the zone, not a child, so the click it produces cannot start a second browse.
  const chooser = (
    <input
      ref={chooserRef}
      type="file"
      multiple
      accept={ACCEPT_ATTRIBUTE}
      className="drop-zone-chooser"
      tabIndex={-1}
      aria-hidden="true"
      onChange={handleChosen}
    />
  );

  const dragging = isDraggingOver ? " is-dragging" : "";

  if (compact) {
    return (
      <>
        <button type="button" className={"drop-zone-compact" + dragging} onClick={() => void browse()}>
          <PlusIcon />
          <span>{isDraggingOver ? "Release to add files" : "Add more files"}</span>
        </button>
        {chooser}
      </>
    );
  }

  return (
    <>
      <div
        ref={zoneRef}
        className={"drop-zone" + dragging}
        role="button"
        tabIndex={0}
        aria-label="Drop files here or click to browse"
        onClick={() => void browse()}
        onKeyDown={handleKeyDown}
      >
        <div className="drop-zone-icon">
          <UploadIcon />
        </div>
        <div>
          <div className="drop-zone-title">{isDraggingOver ? "Release to add files" : "Drop files here"}</div>
          <div className="drop-zone-subtitle">or click to browse your computer</div>
        </div>
        <div className="drop-zone-chips">
          {ACCEPTED_EXTENSIONS.map((ext) => (
            <span key={ext} className="drop-zone-chip">
              {ext}
            </span>
          ))}
        </div>
      </div>
      {chooser}
    </>
  );
}
