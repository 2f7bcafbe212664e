import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  checkUpdate,
  errorText,
  invoke,
  loadStore,
  onDragDropEvent,
  openDialog,
  restartApp,
  saveDialog,
  type DownloadEvent,
  type DragDropEvent,
} from "./index";
import type { NativeBridge } from "./bridge";
import { mergeAndExport, parseFile, revealInExplorer, type MergeRequest } from "./commands";

// A stand-in for the shell's bridge: records every request and answers from a table.
class FakeBridge implements NativeBridge {
  calls: { command: string; args: unknown }[] = [];
  answers = new Map<string, (args: any) => unknown>();
  callbacks = new Map<number, (payload: unknown) => void>();
  private nextId = 1;

  async invoke(command: string, args: unknown): Promise<unknown> {
    this.calls.push({ command, args });
    const answer = this.answers.get(command);
    if (!answer) throw `Command ${command} not allowed by ACL`;
    return answer(args);
  }
  registerCallback(handler: (payload: unknown) => void): number {
    const id = this.nextId++;
    this.callbacks.set(id, handler);
    return id;
  }
  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }
  emit(id: number, payload: unknown) {
    this.callbacks.get(id)?.(payload);
  }
}

let bridge: FakeBridge;
beforeEach(() => {
  bridge = new FakeBridge();
  (globalThis as any).__VEXMAR__ = bridge;
});
afterEach(() => {
  delete (globalThis as any).__VEXMAR__;
});

describe("invoke and errors", () => {
  it("sends the command with its arguments and resolves with the answer", async () => {
    bridge.answers.set("parse_file", (args) => ({ path: args.path, rowCount: 3 }));
    await expect(invoke("parse_file", { path: "/tmp/a.csv" })).resolves.toEqual({ path: "/tmp/a.csv", rowCount: 3 });
    expect(bridge.calls).toEqual([{ command: "parse_file", args: { path: "/tmp/a.csv" } }]);
  });

  it("sends an empty object when no arguments are given", async () => {
    bridge.answers.set("get_preview", () => []);
    await invoke("get_preview");
    expect(bridge.calls[0].args).toEqual({});
  });

  it("rejects with the back end's text unchanged", async () => {
    bridge.answers.set("parse_file", () => {
      throw "Could not open file: No such file or directory (os error 2)";
    });
    const e = await invoke("parse_file", { path: "x" }).catch((x) => x);
    expect(e).toBe("Could not open file: No such file or directory (os error 2)");
    expect(errorText(e)).toBe("Could not open file: No such file or directory (os error 2)");
  });

  it("rejects with a text when no bridge exists", async () => {
    delete (globalThis as any).__VEXMAR__;
    await expect(invoke("parse_file")).rejects.toBe("The native bridge is not available");
  });

  it.each([
    ["a text", "plain", "plain"],
    ["an Error", new Error("boom"), "Error: boom"],
    ["a TypeError", new TypeError("bad"), "TypeError: bad"],
    ["a number", 42, "42"],
  ])("errorText of %s", (_name, value, text) => {
    expect(errorText(value)).toBe(text);
  });
});

describe("application commands", () => {
  const request: MergeRequest = {
    files: [{ path: "/in/a.csv", sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: ["x"] }],
    settings: {
      outputPath: "/out/m.csv",
      format: "csv",
      includeHeader: true,
      deduplicate: false,
      mergeDirection: "vertical",
      keepUnmatched: true,
      selectedUnmatchedColumns: [],
      renameDuplicates: false,
      skipDuplicateColumns: false,
      joinColumns: [""],
      columnOrder: [],
      strictColumnOrder: false,
    },
  };

  it("each sends its own name with its named arguments and answers the back end's value", async () => {
    bridge.answers.set("parse_file", ({ path }) => ({ path, filename: "a.csv" }));
    bridge.answers.set("merge_and_export", ({ settings }) => settings.outputPath);
    bridge.answers.set("reveal_in_explorer", () => null);
    await expect(parseFile("/in/a.csv")).resolves.toEqual({ path: "/in/a.csv", filename: "a.csv" });
    await expect(mergeAndExport(request)).resolves.toBe("/out/m.csv");
    await expect(revealInExplorer("/out/m.csv")).resolves.toBeNull();
    expect(bridge.calls).toEqual([
      { command: "parse_file", args: { path: "/in/a.csv" } },
      { command: "merge_and_export", args: { files: request.files, settings: request.settings } },
      { command: "reveal_in_explorer", args: { path: "/out/m.csv" } },
    ]);
  });

  it("a failed command rejects with the back end's text", async () => {
    bridge.answers.set("merge_and_export", () => {
      throw "Unknown output format: ods";
    });
    await expect(mergeAndExport(request)).rejects.toBe("Unknown output format: ods");
  });
});

describe("dialogs", () => {
  it("open passes the options and answers the paths or null", async () => {
    const filters = [{ name: "Data Files", extensions: ["xlsx", "csv"] }];
    bridge.answers.set("plugin:dialog|open", () => ["/a.csv", "/b.csv"]);
    await expect(openDialog({ multiple: true, filters })).resolves.toEqual(["/a.csv", "/b.csv"]);
    expect(bridge.calls[0]).toEqual({ command: "plugin:dialog|open", args: { options: { multiple: true, filters } } });
    bridge.answers.set("plugin:dialog|open", () => null);
    await expect(openDialog({})).resolves.toBeNull();
  });

  it("save passes the proposed path", async () => {
    bridge.answers.set("plugin:dialog|save", () => "/out/merged.xlsx");
    await expect(saveDialog({ defaultPath: "merged.xlsx" })).resolves.toBe("/out/merged.xlsx");
    expect(bridge.calls[0].args).toEqual({ options: { defaultPath: "merged.xlsx" } });
  });

  it("a refused dialog rejects with the access text", async () => {
    await expect(openDialog({})).rejects.toBe("Command plugin:dialog|open not allowed by ACL");
  });
});

describe("settings store", () => {
  beforeEach(() => {
    const data = new Map<string, unknown>([["darkMode", true]]);
    bridge.answers.set("plugin:store|load", () => ({ rid: 7 }));
    bridge.answers.set("plugin:store|get", ({ key }) => (data.has(key) ? { exists: true, value: data.get(key) } : { exists: false }));
    bridge.answers.set("plugin:store|set", ({ key, value }) => void data.set(key, value));
    bridge.answers.set("plugin:store|has", ({ key }) => data.has(key));
    bridge.answers.set("plugin:store|save", () => null);
  });

  it("loads by name with the options and uses the store's id afterwards", async () => {
    const store = await loadStore("vexmar-settings.json", { defaults: {}, autoSave: false });
    expect(bridge.calls[0]).toEqual({
      command: "plugin:store|load",
      args: { path: "vexmar-settings.json", options: { defaults: {}, autoSave: false } },
    });
    await expect(store.get("darkMode")).resolves.toBe(true);
    await expect(store.get("presets")).resolves.toBeUndefined();
    await store.set("presets", [{ name: "p" }]);
    await expect(store.has("presets")).resolves.toBe(true);
    await store.save();
    expect(bridge.calls.slice(1).map((c) => c.args)).toEqual([
      { rid: 7, key: "darkMode" },
      { rid: 7, key: "presets" },
      { rid: 7, key: "presets", value: [{ name: "p" }] },
      { rid: 7, key: "presets" },
      { rid: 7 },
    ]);
  });

  it("carries the store's notice of a load, and none otherwise", async () => {
    expect((await loadStore("vexmar-settings.json")).notice).toBeNull();
    bridge.answers.set("plugin:store|load", () => ({ rid: 7, notice: "Settings file s.json was damaged" }));
    const store = await loadStore("vexmar-settings.json");
    expect(store.notice).toBe("Settings file s.json was damaged");
    await store.save();
    expect(bridge.calls.at(-1)?.args).toEqual({ rid: 7 });
  });

  it("a stored null is a value, not an absent key", async () => {
    const store = await loadStore("vexmar-settings.json");
    await store.set("x", null);
    await expect(store.get("x")).resolves.toBeNull();
  });

  it("a failed load rejects with the store's text", async () => {
    bridge.answers.set("plugin:store|load", () => {
      throw "The settings file is not valid JSON";
    });
    await expect(loadStore("vexmar-settings.json")).rejects.toBe("The settings file is not valid JSON");
  });
});

describe("drag and drop events", () => {
  it("delivers events until unsubscribed, then asks the shell to stop", async () => {
    bridge.answers.set("plugin:event|listen", () => 11);
    bridge.answers.set("plugin:event|unlisten", () => null);
    const seen: DragDropEvent[] = [];
    const unlisten = await onDragDropEvent((e) => seen.push(e));
    const channel = (bridge.calls[0].args as any).handler as number;
    expect(bridge.calls[0]).toEqual({ command: "plugin:event|listen", args: { event: "window:drag-drop", handler: channel } });

    const enter: DragDropEvent = { type: "enter", paths: ["/a.csv"], position: { x: 1, y: 2 } };
    bridge.emit(channel, enter);
    bridge.emit(channel, { type: "leave" });
    unlisten();
    bridge.emit(channel, { type: "drop", paths: ["/a.csv"], position: { x: 1, y: 2 } });

    expect(seen).toEqual([enter, { type: "leave" }]);
    expect(bridge.calls[1]).toEqual({ command: "plugin:event|unlisten", args: { event: "window:drag-drop", eventId: 11 } });
  });

  it("a refused subscription rejects and leaves no callback behind", async () => {
    await expect(onDragDropEvent(() => undefined)).rejects.toBe("Command plugin:event|listen not allowed by ACL");
    expect(bridge.callbacks.size).toBe(0);
  });
});

describe("updater and process", () => {
  it("check answers null when nothing newer is offered", async () => {
    bridge.answers.set("plugin:updater|check", () => null);
    await expect(checkUpdate()).resolves.toBeNull();
  });

  it("downloadAndInstall streams progress events to the callback and then resolves", async () => {
    bridge.answers.set("plugin:updater|check", () => ({ rid: 3, version: "0.2.0", currentVersion: "0.1.3", body: "notes", date: null }));
    bridge.answers.set("plugin:updater|download_and_install", async ({ onEvent }) => {
      bridge.emit(onEvent, { event: "Started", data: { contentLength: 10 } });
      bridge.emit(onEvent, { event: "Progress", data: { chunkLength: 10 } });
      bridge.emit(onEvent, { event: "Finished" });
      return null;
    });
    const update = (await checkUpdate())!;
    expect(update).toMatchObject({ version: "0.2.0", currentVersion: "0.1.3", body: "notes" });
    expect(update.date).toBeUndefined();
    const events: DownloadEvent[] = [];
    await update.downloadAndInstall((e) => events.push(e));
    expect(events.map((e) => e.event)).toEqual(["Started", "Progress", "Finished"]);
    expect((bridge.calls[1].args as any).rid).toBe(3);
    expect(bridge.callbacks.size).toBe(0);
  });

  it("a failed download rejects with the updater's text and drops the callback", async () => {
    bridge.answers.set("plugin:updater|check", () => ({ version: "0.2.0", currentVersion: "0.1.3" }));
    bridge.answers.set("plugin:updater|download_and_install", () => {
      throw "signature verification failed";
    });
    const update = (await checkUpdate())!;
    await expect(update.downloadAndInstall()).rejects.toBe("signature verification failed");
    expect(bridge.callbacks.size).toBe(0);
  });

  it("restart names the process plugin's operation", async () => {
    bridge.answers.set("plugin:process|restart", () => null);
    await restartApp();
    expect(bridge.calls).toEqual([{ command: "plugin:process|restart", args: {} }]);
  });
});
