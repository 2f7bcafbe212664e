import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, expect, it, vi } from "vitest";
import { SavedToast } from "./SavedToast";

afterEach(cleanup);

it("shows the saved file's name and opens its folder", async () => {
  const user = userEvent.setup();
  const reveal = vi.fn();
  render(<SavedToast savedPath={"C:\\Users\\me\\out/merged.xlsx"} onRevealSavedFile={reveal} />);
  expect(screen.getByText("File saved")).toBeInTheDocument();
  expect(screen.getByText("merged.xlsx")).toBeInTheDocument();
  await user.click(screen.getByRole("button", { name: "Open folder" }));
  expect(reveal).toHaveBeenCalledTimes(1);
});
