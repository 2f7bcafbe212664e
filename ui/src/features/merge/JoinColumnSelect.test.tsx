import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { JoinColumnSelect, movedChoice, typedChoice } from "./JoinColumnSelect";

afterEach(cleanup);

/** Keeps the value as the page does and records every change. */
function Harness({ initial, onChange }: { initial: string; onChange: (value: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <JoinColumnSelect
        label="Join column of file 1"
        value={value}
        columns={["id", "name", "city"]}
        onChange={(next) => {
          onChange(next);
          setValue(next);
        }}
      />
      <button type="button">elsewhere</button>
    </>
  );
}

function setup(initial = "id") {
  const onChange = vi.fn();
  const user = userEvent.setup();
  render(<Harness initial={initial} onChange={onChange} />);
  const select = screen.getByRole("combobox", { name: "Join column of file 1" });
  return { user, onChange, select };
}

const list = () => screen.queryByRole("listbox", { name: "Join column of file 1" });
const entries = () => within(screen.getByRole("listbox")).getAllByRole("option");

describe("movedChoice", () => {
  it.each([
    ["ArrowDown", 1, 2],
    ["ArrowDown", 3, 3],
    ["ArrowUp", 1, 0],
    ["ArrowUp", 0, 0],
    ["Home", 2, 0],
    ["PageUp", 2, 0],
    ["End", 0, 3],
    ["PageDown", 0, 3],
  ])("%s from %i of four goes to %i", (key, from, to) => {
    expect(movedChoice(key, from, 4)).toBe(to);
  });

  it("leaves other keys alone", () => {
    expect(movedChoice("a", 1, 4)).toBeNull();
  });
});

describe("typedChoice", () => {
  const texts = ["— none —", "id", "region", "name", "Rate", "reach"];

  it.each<[string, number, number | null]>([
    ["r", 1, 2],
    ["r", 2, 4],
    ["r", 5, 2],
    ["rr", 2, 4],
    ["re", 0, 2],
    ["rea", 2, 5],
    ["ra", 0, 4],
    ["N", 0, 3],
    ["x", 1, null],
  ])("%j typed from %i goes to %j", (typed, from, to) => {
    expect(typedChoice(texts, typed, from)).toBe(to);
  });
});

describe("JoinColumnSelect", () => {
  it("opens the page's own list on a press, marks the value and takes a choice", async () => {
    const { user, onChange, select } = setup("name");
    expect(list()).toBeNull();
    await user.click(select);
    expect(list()).toBeInTheDocument();
    expect(select).toHaveAttribute("aria-expanded", "true");
    expect(entries().map((entry) => entry.textContent)).toEqual(["— none —", "id", "name", "city"]);
    expect(entries().map((entry) => entry.getAttribute("aria-selected"))).toEqual(["false", "false", "true", "false"]);
    await user.click(within(screen.getByRole("listbox")).getByRole("option", { name: "city" }));
    expect(onChange).toHaveBeenLastCalledWith("city");
    expect(list()).toBeNull();
    expect(select).toHaveValue("city");
    expect(select).toHaveFocus();
  });

  it("choosing the value it already has changes nothing", async () => {
    const { user, onChange, select } = setup("id");
    await user.click(select);
    await user.click(entries()[1]);
    expect(onChange).not.toHaveBeenCalled();
    expect(list()).toBeNull();
  });

  it("opens, moves and chooses from the keyboard; Escape closes without a change", async () => {
    const { user, onChange, select } = setup("id");
    select.focus();
    await user.keyboard(" ");
    expect(list()).toBeInTheDocument();
    expect(select).toHaveAttribute("aria-activedescendant", entries()[1].id);
    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(select).toHaveAttribute("aria-activedescendant", entries()[3].id);
    await user.keyboard("{Escape}");
    expect(list()).toBeNull();
    expect(onChange).not.toHaveBeenCalled();

    await user.keyboard("{Enter}{End}{Enter}");
    expect(onChange).toHaveBeenLastCalledWith("city");
    expect(list()).toBeNull();
    await user.keyboard("{Alt>}{ArrowDown}{/Alt}{Home}{Enter}");
    expect(onChange).toHaveBeenLastCalledWith("");
  });

  it("arrow keys on the closed control step the value without opening it", async () => {
    const { user, onChange, select } = setup("id");
    select.focus();
    await user.keyboard("{ArrowDown}");
    expect(onChange).toHaveBeenLastCalledWith("name");
    await user.keyboard("{ArrowUp}{ArrowUp}{ArrowUp}");
    expect(onChange.mock.calls.map(([value]) => value)).toEqual(["name", "id", ""]);
    expect(list()).toBeNull();
  });

  it("a press elsewhere or leaving the control closes the list", async () => {
    const { user, onChange, select } = setup("id");
    await user.click(select);
    await user.click(screen.getByRole("button", { name: "elsewhere" }));
    expect(list()).toBeNull();
    await user.click(select);
    await user.tab();
    expect(list()).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("typing in the open list moves the highlight, Enter takes it and Escape keeps the value it opened with", async () => {
    const { user, onChange, select } = setup("id");
    await user.click(select);
    await user.keyboard("c");
    expect(select).toHaveAttribute("aria-activedescendant", entries()[3].id);
    expect(select).toHaveValue("id");
    await user.keyboard("{Enter}");
    expect(onChange).toHaveBeenLastCalledWith("city");
    expect(list()).toBeNull();

    await user.click(select);
    await user.keyboard("n");
    expect(select).toHaveAttribute("aria-activedescendant", entries()[2].id);
    await user.keyboard("{Escape}");
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(select).toHaveValue("city");
  });

  it("Escape restores the value the list opened with when the control changed it meanwhile", async () => {
    const { user, onChange, select } = setup("id");
    await user.click(select);
    // What the engine's own type-ahead does to a select under the open list.
    fireEvent.change(select, { target: { value: "name" } });
    await user.keyboard("{Escape}");
    expect(list()).toBeNull();
    expect(onChange).toHaveBeenLastCalledWith("id");
    expect(select).toHaveValue("id");
  });
});
