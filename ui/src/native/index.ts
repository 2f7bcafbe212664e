// Every native call of the page goes through this module: the application's commands, and the
// operations of the shell's plugins (file dialogs, settings store, window drag-and-drop events,
// updater, process).
//
// Errors: every function answers a promise; a refused or failed call rejects with the back
// end's text itself (a string, never an Error object). Turn any rejection into display text
// with `errorText`.
//
// Wire form (what the shell's access check sees): application commands by their plain names
// ("parse_file", ...); plugin operations as "plugin:<plugin>|<operation>", for example
// "plugin:dialog|open". A refused operation rejects with "Command <id> not allowed by ACL".

import { BRIDGE_MISSING_TEXT, nativeBridge } from "./bridge";

export type { NativeBridge } from "./bridge";

export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  const bridge = nativeBridge();
  if (!bridge) return Promise.reject(BRIDGE_MISSING_TEXT);
  return bridge.invoke(command, args ?? {}) as Promise<T>;
}

// The text form of a rejection: a back-end text unchanged, anything else the usual way
// (an Error gives "Error: message").
export function errorText(e: unknown): string {
  return typeof e === "string" ? e : String(e);
}

// ---- file dialogs ("plugin:dialog|open", "plugin:dialog|save") ----

export interface DialogFilter {
  name: string;
  extensions: string[];
}

// Answers null when the user cancels, one path, or (with `multiple`) a list of paths.
export function openDialog(options: {
  multiple?: boolean;
  filters?: DialogFilter[];
}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { options });
}

// Answers the chosen path, or null when the user cancels.
export function saveDialog(options: {
  defaultPath?: string;
  filters?: DialogFilter[];
}): Promise<string | null> {
  return invoke("plugin:dialog|save", { options });
}

// ---- settings store ("plugin:store|load", "|get", "|set", "|save", "|has") ----

export interface Store {
  /** What the store tells the user on this open, once (a damaged settings file kept aside), or null. */
  readonly notice: string | null;
  get<T>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
  has(key: string): Promise<boolean>;
}

class NativeStore implements Store {
  constructor(
    private readonly rid: number,
    readonly notice: string | null,
  ) {}

  async get<T>(key: string): Promise<T | undefined> {
    const answer = await invoke<{ exists: boolean; value?: T }>("plugin:store|get", {
      rid: this.rid,
      key,
    });
    return answer.exists ? answer.value : undefined;
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke("plugin:store|set", { rid: this.rid, key, value: value === undefined ? null : value });
  }

  async save(): Promise<void> {
    await invoke("plugin:store|save", { rid: this.rid });
  }

  has(key: string): Promise<boolean> {
    return invoke<boolean>("plugin:store|has", { rid: this.rid, key });
  }
}

// Every load of the same name shares one store in the shell's memory and reads the file again,
// so it sees what other windows saved; values set and not yet saved stay. Nothing is written to
// disk until `save` (or, with `autoSave`, after each `set`), which merges this window's keys into
// the file as it is then. A settings file that is not valid JSON is kept aside under another
// name, the store starts empty, and the next load's `notice` says so.
export async function loadStore(
  name: string,
  options?: { defaults?: Record<string, unknown>; autoSave?: boolean },
): Promise<Store> {
  const opened = await invoke<{ rid: number; notice?: string }>("plugin:store|load", {
    path: name,
    options: { defaults: options?.defaults ?? {}, autoSave: options?.autoSave ?? false },
  });
  return new NativeStore(opened.rid, opened.notice ?? null);
}

// ---- window drag-and-drop events ("plugin:event|listen", "plugin:event|unlisten") ----

export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: { x: number; y: number } }
  | { type: "over"; position: { x: number; y: number } }
  | { type: "drop"; paths: string[]; position: { x: number; y: number } }
  | { type: "leave" };

export const DRAG_DROP_EVENT = "window:drag-drop";

// Resolves once the subscription stands with a function that ends it; events stop arriving
// as soon as that function is called.
export async function onDragDropEvent(
  handler: (event: DragDropEvent) => void,
): Promise<() => void> {
  const bridge = nativeBridge();
  if (!bridge) throw BRIDGE_MISSING_TEXT;
  const channel = bridge.registerCallback((payload) => handler(payload as DragDropEvent));
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event: DRAG_DROP_EVENT, handler: channel });
  } catch (e) {
    bridge.unregisterCallback(channel);
    throw e;
  }
  return () => {
    bridge.unregisterCallback(channel);
    invoke("plugin:event|unlisten", { event: DRAG_DROP_EVENT, eventId }).catch(() => undefined);
  };
}

// ---- updater ("plugin:updater|check", "plugin:updater|download_and_install") ----

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface Update {
  version: string;
  currentVersion: string;
  body?: string;
  date?: string;
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
}

interface UpdateMetadata {
  rid?: number;
  version: string;
  currentVersion: string;
  body?: string | null;
  date?: string | null;
}

// Resolves null when no newer version is offered.
export async function checkUpdate(): Promise<Update | null> {
  const found = await invoke<UpdateMetadata | null>("plugin:updater|check", {});
  if (!found) return null;
  const { rid } = found;
  return {
    version: found.version,
    currentVersion: found.currentVersion,
    ...(found.body != null ? { body: found.body } : {}),
    ...(found.date != null ? { date: found.date } : {}),
    async downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
      const bridge = nativeBridge();
      if (!bridge) throw BRIDGE_MISSING_TEXT;
      const channel = bridge.registerCallback((payload) => onEvent?.(payload as DownloadEvent));
      try {
        await invoke("plugin:updater|download_and_install", { rid, onEvent: channel });
      } finally {
        bridge.unregisterCallback(channel);
      }
    },
  };
}

// ---- process ("plugin:process|restart") ----

export async function restartApp(): Promise<void> {
  await invoke("plugin:process|restart", {});
}
