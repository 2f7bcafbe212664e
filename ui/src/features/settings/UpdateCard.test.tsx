import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { checkUpdate, restartApp, type DownloadEvent, type Update } from "../../native";
import { SettingsTab } from "./SettingsTab";

vi.mock("../../native", () => import("../../testing/fake-native"));

/** An update handle whose download the test drives event by event. */
function scriptedUpdate(version = "0.2.0") {
  let emit: (event: DownloadEvent) => void = () => undefined;
  let finish: () => void = () => undefined;
  let failWith: (e: unknown) => void = () => undefined;
  const downloadAndInstall = vi.fn(
    (onEvent?: (event: DownloadEvent) => void) =>
      new Promise<void>((resolve, reject) => {
        emit = (event) => onEvent?.(event);
        finish = resolve;
        failWith = reject;
      }),
  );
  const update: Update = { version, currentVersion: "0.1.3", downloadAndInstall };
  return {
    update,
    downloadAndInstall,
    emit: (event: DownloadEvent) => act(() => emit(event)),
    finish: () => act(async () => finish()),
    fail: (e: unknown) => act(async () => failWith(e)),
  };
}

const checkButton = () => screen.getByRole("button", { name: "Check for updates" });
const hint = (text: string) => screen.getByText(text);
const progressWidth = () => (screen.getByRole("progressbar").firstElementChild as HTMLElement).style.width;

let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.mocked(checkUpdate).mockReset();
  vi.mocked(restartApp).mockReset();
  vi.mocked(restartApp).mockResolvedValue(undefined);
  consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  consoleError.mockRestore();
});

async function reachAvailable(update: Update) {
  vi.mocked(checkUpdate).mockResolvedValue(update);
  render(<SettingsTab />);
  await userEvent.click(checkButton());
  await screen.findByRole("button", { name: "Download and install" });
}

describe("UpdateCard check", () => {
  it("starts with its title and the check button", () => {
    render(<SettingsTab />);
    expect(screen.getByRole("heading", { name: "Update" })).toBeInTheDocument();
    expect(checkButton()).toBeInTheDocument();
  });

  it("shows the hint while checking, then up to date without any button", async () => {
    let answer: (value: Update | null) => void = () => undefined;
    vi.mocked(checkUpdate).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    render(<SettingsTab />);
    await userEvent.click(checkButton());

    expect(hint("Checking for updates...")).toBeInTheDocument();
    expect(screen.queryByRole("button")).not.toBeInTheDocument();
    await act(async () => answer(null));

    expect(screen.getByRole("status")).toHaveTextContent("You're up to date");
    expect(screen.queryByRole("button")).not.toBeInTheDocument();
    expect(consoleError).not.toHaveBeenCalled();
  });

  it("offers a newer version with its install button", async () => {
    await reachAvailable(scriptedUpdate("0.2.0").update);
    expect(screen.getByRole("status")).toHaveTextContent("Version 0.2.0 is available");
    expect(checkUpdate).toHaveBeenCalledTimes(1);
  });

  it("shows a failed check with its text and checks again on Try again", async () => {
    vi.mocked(checkUpdate).mockRejectedValueOnce("Could not fetch a valid update manifest: timeout");
    render(<SettingsTab />);
    await userEvent.click(checkButton());

    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("Update check failed");
    expect(alert).toHaveTextContent("Could not fetch a valid update manifest: timeout");
    expect(screen.queryByText("You're up to date")).not.toBeInTheDocument();
    expect(consoleError).toHaveBeenCalledWith("Update check failed:", "Could not fetch a valid update manifest: timeout");

    vi.mocked(checkUpdate).mockResolvedValueOnce(scriptedUpdate("0.3.0").update);
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("Version 0.3.0 is available")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });
});

describe("UpdateCard download and install", () => {
  it("shows the percentage and bar from announced size and chunks, then restarts", async () => {
    const first = scriptedUpdate();
    const second = scriptedUpdate();
    await reachAvailable(first.update);
    vi.mocked(checkUpdate).mockResolvedValueOnce(second.update);
    await userEvent.click(screen.getByRole("button", { name: "Download and install" }));

    expect(first.downloadAndInstall).not.toHaveBeenCalled();
    expect(second.downloadAndInstall).toHaveBeenCalledTimes(1);
    expect(hint("Downloading update... 0%")).toBeInTheDocument();
    expect(progressWidth()).toBe("0%");
    expect(screen.queryByRole("button")).not.toBeInTheDocument();

    second.emit({ event: "Started", data: { contentLength: 200 } });
    for (const percent of [25, 50, 75, 100]) {
      second.emit({ event: "Progress", data: { chunkLength: 50 } });
      expect(hint(`Downloading update... ${percent}%`)).toBeInTheDocument();
      expect(progressWidth()).toBe(`${percent}%`);
    }
    second.emit({ event: "Finished" });
    expect(restartApp).not.toHaveBeenCalled();
    await second.finish();
    expect(restartApp).toHaveBeenCalledTimes(1);
  });

  it("stays at 0 % without an announced size until Finished", async () => {
    const download = scriptedUpdate();
    await reachAvailable(download.update);
    await userEvent.click(screen.getByRole("button", { name: "Download and install" }));

    download.emit({ event: "Started", data: {} });
    download.emit({ event: "Progress", data: { chunkLength: 500 } });
    expect(hint("Downloading update... 0%")).toBeInTheDocument();
    expect(progressWidth()).toBe("0%");
    download.emit({ event: "Finished" });
    expect(hint("Downloading update... 100%")).toBeInTheDocument();
  });

  it("shows more than 100 % when more bytes arrive than announced", async () => {
    const download = scriptedUpdate();
    await reachAvailable(download.update);
    await userEvent.click(screen.getByRole("button", { name: "Download and install" }));
    download.emit({ event: "Started", data: { contentLength: 100 } });
    download.emit({ event: "Progress", data: { chunkLength: 130 } });
    expect(hint("Downloading update... 130%")).toBeInTheDocument();
  });

  it("ends up to date without downloading when the update disappeared", async () => {
    const download = scriptedUpdate();
    await reachAvailable(download.update);
    vi.mocked(checkUpdate).mockResolvedValueOnce(null);
    await userEvent.click(screen.getByRole("button", { name: "Download and install" }));

    expect(await screen.findByText("You're up to date")).toBeInTheDocument();
    expect(download.downloadAndInstall).not.toHaveBeenCalled();
    expect(restartApp).not.toHaveBeenCalled();
  });

  it.each([
    ["the download", "Could not download the update: Connection reset", "download"],
    ["the verification", "The update's signature does not match the downloaded file", "download"],
    ["the restart", "Command plugin:process|restart not allowed by ACL", "restart"],
    ["the second check", "Could not fetch a valid update manifest: offline", "check"],
  ])("shows a failure of %s and offers a new check", async (_step, text, where) => {
    const download = scriptedUpdate();
    await reachAvailable(download.update);
    if (where === "check") vi.mocked(checkUpdate).mockRejectedValueOnce(text);
    if (where === "restart") vi.mocked(restartApp).mockRejectedValueOnce(text);
    await userEvent.click(screen.getByRole("button", { name: "Download and install" }));
    if (where === "download") await download.fail(text);
    if (where === "restart") await download.finish();

    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("Update failed");
    expect(alert).toHaveTextContent(text);
    expect(consoleError).toHaveBeenCalledWith("Update download/install failed:", text);
    expect(screen.queryByText("You're up to date")).not.toBeInTheDocument();
    expect(screen.queryByRole("progressbar")).not.toBeInTheDocument();

    vi.mocked(checkUpdate).mockResolvedValueOnce(null);
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("You're up to date")).toBeInTheDocument();
  });
});

describe("SettingsTab", () => {
  it("still restarts after an install that finishes once the view was left", async () => {
    const download = scriptedUpdate();
    await reachAvailable(download.update);
    await userEvent.click(screen.getByRole("button", { name: "Download and install" }));
    cleanup();

    await download.finish();
    expect(restartApp).toHaveBeenCalledTimes(1);
  });


  it("starts the card afresh when the view is shown again", async () => {
    vi.mocked(checkUpdate).mockResolvedValue(null);
    const { unmount } = render(<SettingsTab />);
    await userEvent.click(checkButton());
    await screen.findByText("You're up to date");
    unmount();

    render(<SettingsTab />);
    expect(checkButton()).toBeInTheDocument();
    expect(screen.queryByText("You're up to date")).not.toBeInTheDocument();
  });
});
