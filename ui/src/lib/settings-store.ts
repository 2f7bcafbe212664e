// The only way the page touches its settings file. The store is opened anew for
// every access and no handle is kept, so no access depends on an earlier one.
import { loadStore } from "../native";

export const SETTINGS_FILE = "vexmar-settings.json";

type NoticeListener = (text: string) => void;

let noticeListener: NoticeListener | null = null;
// Notices that came before anyone listened; the first access can beat the page's subscription.
const unheardNotices: string[] = [];

/**
 * Hands `listener` each notice of the store (a damaged settings file kept aside),
 * those that came before it included; each notice reaches one listener once.
 * Answers the function that stops it.
 */
export function listenToSettingsNotices(listener: NoticeListener): () => void {
  noticeListener = listener;
  for (const text of unheardNotices.splice(0)) listener(text);
  return () => {
    if (noticeListener === listener) noticeListener = null;
  };
}

async function openStore() {
  const store = await loadStore(SETTINGS_FILE, { defaults: {}, autoSave: false });
  if (store.notice !== null) {
    if (noticeListener) noticeListener(store.notice);
    else unheardNotices.push(store.notice);
  }
  return store;
}

/** Answers the stored value (undefined when absent); rejects when the store fails. */
export async function readSetting<T>(key: string): Promise<T | undefined> {
  const store = await openStore();
  return store.get<T>(key);
}

/**
 * Sets the key to its whole new value and writes the file; rejects when the store fails.
 * The store merges the change into the file as other windows left it.
 */
export async function writeSetting(key: string, value: unknown): Promise<void> {
  const store = await openStore();
  await store.set(key, value);
  await store.save();
}
