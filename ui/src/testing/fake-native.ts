// A stand-in for the native module in page tests: a settings store in memory, scripted
// dialog answers and probes, and a handle on the window's drag-and-drop subscription.
// Use with: vi.mock("<path>/native", () => import("<path>/testing/fake-native"));
import { vi } from "vitest";
import type { DragDropEvent, Store } from "../native";
import type { FileMeta } from "../lib/types";

export const fake = {
  store: new Map<string, unknown>(),
  storeFails: false,
  /** What the next open of the store tells the user; handed out once, as the shell does. */
  storeNotice: null as string | null,
  storeSaves: 0,
  /** Runs after each save: what the shell's merge brings into the file from other windows. */
  onSave: null as (() => void) | null,
  /** Per path: the probe's answer, or a text to reject with. */
  probes: new Map<string, FileMeta | string>(),
  dragHandlers: new Set<(event: DragDropEvent) => void>(),
  reset() {
    this.store.clear();
    this.storeFails = false;
    this.storeNotice = null;
    this.storeSaves = 0;
    this.onSave = null;
    this.probes.clear();
    this.dragHandlers.clear();
    invoke.mockClear();
    openDialog.mockReset();
    saveDialog.mockReset();
    loadStore.mockClear();
    onDragDropEvent.mockClear();
  },
  /** Delivers a window drag-and-drop event to the live subscriptions. */
  emit(event: DragDropEvent) {
    for (const handler of this.dragHandlers) handler(event);
  },
};

export function errorText(e: unknown): string {
  return typeof e === "string" ? e : String(e);
}

export const invoke = vi.fn(async (command: string, args?: Record<string, unknown>): Promise<any> => {
  if (command === "parse_file") {
    const answer = fake.probes.get(String(args?.path));
    if (answer === undefined) throw `Could not open file: ${String(args?.path)}`;
    if (typeof answer === "string") throw answer;
    return answer;
  }
  if (command === "reveal_in_explorer") return null;
  throw `Command ${command} not found`;
});

export const openDialog = vi.fn<(options: unknown) => Promise<string | string[] | null>>();
export const saveDialog = vi.fn<(options: unknown) => Promise<string | null>>();

export const loadStore = vi.fn(async (): Promise<Store> => {
  if (fake.storeFails) throw "Command plugin:store|load not allowed by ACL";
  const notice = fake.storeNotice;
  fake.storeNotice = null;
  return {
    notice,
    async get<T>(key: string) {
      return fake.store.get(key) as T | undefined;
    },
    async set(key: string, value: unknown) {
      fake.store.set(key, value);
    },
    async save() {
      fake.storeSaves++;
      fake.onSave?.();
    },
    async has(key: string) {
      return fake.store.has(key);
    },
  };
});

export const onDragDropEvent = vi.fn(async (handler: (event: DragDropEvent) => void) => {
  fake.dragHandlers.add(handler);
  return () => {
    fake.dragHandlers.delete(handler);
  };
});

export const checkUpdate = vi.fn(async () => null);
export const restartApp = vi.fn(async () => undefined);
