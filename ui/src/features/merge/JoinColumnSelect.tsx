import { useEffect, useId, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import "./JoinColumnSelect.css";

interface JoinColumnSelectProps {
  /** Accessible name of the control and of its list. */
  label: string;
  value: string;
  columns: readonly string[];
  onChange: (value: string) => void;
}

const NONE_TEXT = "— none —";
/** The list opens upwards when less than this fits below the control. */
const LIST_MAX_HEIGHT_PX = 220;

/**
 * Where the highlight goes for a key, among `count` choices; null for a key
 * that does not move it.
 */
export function movedChoice(key: string, current: number, count: number): number | null {
  switch (key) {
    case "ArrowDown":
      return Math.min(current + 1, count - 1);
    case "ArrowUp":
      return Math.max(current - 1, 0);
    case "Home":
    case "PageUp":
      return 0;
    case "End":
    case "PageDown":
      return count - 1;
    default:
      return null;
  }
}

/** Typed letters further apart than this start a new search. */
const TYPEAHEAD_PAUSE_MS = 1000;

/**
 * The choice that typed text moves the highlight to, or null when none
 * matches: the first choice whose text starts with it, ignoring case, looking
 * from the highlighted one on and wrapping around. The same letter typed again
 * steps to the next choice with that letter.
 */
export function typedChoice(texts: readonly string[], typed: string, current: number): number | null {
  const repeated = [...typed].every((letter) => letter === typed[0]);
  const prefix = (repeated ? typed[0] : typed).toLowerCase();
  const start = repeated ? current + 1 : current;
  for (let step = 0; step < texts.length; step++) {
    const index = (start + step) % texts.length;
    if (texts[index].toLowerCase().startsWith(prefix)) return index;
  }
  return null;
}

/**
 * The join column drop-down. The toolkit draws a native select's open list
 * in its own colours, whatever the page's theme, so the select keeps the value,
 * the keyboard and its accessible role while the page draws the open list.
 */
export function JoinColumnSelect({ label, value, columns, onChange }: JoinColumnSelectProps) {
  const selectRef = useRef<HTMLSelectElement>(null);
  const wrapperRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const listId = useId();
  const [open, setOpen] = useState(false);
  const [above, setAbove] = useState(false);
  const [active, setActive] = useState(0);
  const openedWith = useRef(value);
  const typed = useRef({ text: "", at: 0 });

  const values = ["", ...columns];
  const texts = [NONE_TEXT, ...columns];
  const selectedIndex = Math.max(0, values.indexOf(value));

  function openList() {
    const select = selectRef.current;
    if (select) {
      const box = select.getBoundingClientRect();
      const below = window.innerHeight - box.bottom;
      setAbove(below < LIST_MAX_HEIGHT_PX && box.top > below);
    }
    openedWith.current = value;
    typed.current = { text: "", at: 0 };
    setActive(selectedIndex);
    setOpen(true);
  }

  function choose(index: number) {
    setOpen(false);
    if (values[index] !== value) onChange(values[index]);
  }

  // A press anywhere else closes the list, as a native one does.
  useEffect(() => {
    if (!open) return;
    function onPointerDown(event: PointerEvent) {
      if (!wrapperRef.current?.contains(event.target as Node)) setOpen(false);
    }
    document.addEventListener("pointerdown", onPointerDown, true);
    return () => document.removeEventListener("pointerdown", onPointerDown, true);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    listRef.current?.querySelector<HTMLElement>(`[data-index="${active}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [open, active]);

  function handleMouseDown(event: MouseEvent<HTMLSelectElement>) {
    if (event.button !== 0) return;
    // Keeps the toolkit's list closed; the focus a press would give is given here.
    event.preventDefault();
    event.currentTarget.focus();
    if (open) setOpen(false);
    else openList();
  }

  function handleKeyDown(event: KeyboardEvent<HTMLSelectElement>) {
    const { key, altKey } = event;
    if (open) {
      if (key === "Enter" || key === " " || (altKey && (key === "ArrowUp" || key === "ArrowDown"))) {
        event.preventDefault();
        choose(active);
      } else if (key === "Escape") {
        event.preventDefault();
        setOpen(false);
        if (value !== openedWith.current) onChange(openedWith.current);
      } else if (key === "Tab") {
        setOpen(false);
      } else if (key.length === 1 && !altKey && !event.ctrlKey && !event.metaKey) {
        // The select's own type-ahead would change the value under the open list and leave
        // the highlight behind; typing moves the highlight instead, and Enter takes it.
        event.preventDefault();
        const now = Date.now();
        const text = now - typed.current.at > TYPEAHEAD_PAUSE_MS ? key : typed.current.text + key;
        typed.current = { text, at: now };
        const next = typedChoice(texts, text, active);
        if (next !== null) setActive(next);
      } else {
        const next = movedChoice(key, active, values.length);
        if (next !== null) {
          event.preventDefault();
          setActive(next);
        }
      }
      return;
    }
    if (key === "Enter" || key === " " || key === "F4" || (altKey && (key === "ArrowDown" || key === "ArrowUp"))) {
      event.preventDefault();
      openList();
    } else if (key === "ArrowDown" || key === "ArrowUp") {
      // Steps the value without opening, the same in every engine.
      event.preventDefault();
      const next = movedChoice(key, selectedIndex, values.length);
      if (next !== null && next !== selectedIndex) onChange(values[next]);
    }
  }

  return (
    <div className="join-select" ref={wrapperRef}>
      <select
        ref={selectRef}
        className="join-columns-select"
        aria-label={label}
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={open ? `${listId}-${active}` : undefined}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        onMouseDown={handleMouseDown}
        onKeyDown={handleKeyDown}
        onBlur={() => setOpen(false)}
      >
        <option value="">{NONE_TEXT}</option>
        {columns.map((column, columnIdx) => (
          <option key={columnIdx} value={column}>
            {column}
          </option>
        ))}
      </select>
      {open && (
        <ul
          ref={listRef}
          id={listId}
          role="listbox"
          aria-label={label}
          className={"join-select-list" + (above ? " is-above" : "")}
          // Keeps the focus on the select while an entry is pressed.
          onMouseDown={(event) => event.preventDefault()}
        >
          {values.map((choice, index) => (
            <li
              key={index}
              id={`${listId}-${index}`}
              data-index={index}
              role="option"
              aria-selected={index === selectedIndex}
              title={index === 0 ? undefined : choice}
              className={
                "join-select-option" +
                (index === active ? " is-active" : "") +
                (index === selectedIndex ? " is-selected" : "")
              }
              onPointerMove={() => setActive(index)}
              onClick={() => choose(index)}
            >
              {index === 0 ? NONE_TEXT : choice}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
