// The only way the page touches its settings file. The store is opened anew for
// every access and no handle is kept, so no access depends on an earlier one.
import { loadStore } from "../native";

export const SETTINGS_FILE = "vexmar-settings.json";

function openStore() {
  return loadStore(SETTINGS_FILE, { defaults: {}, autoSave: false });
}

/** Answers the stored value (undefined when absent); rejects when the store fails. */
export async function readSetting<T>(key: string): Promise<T | undefined> {
  const store = await openStore();
  return store.get<T>(key);
}

/** Sets the key to its whole new value and writes the file; rejects when the store fails. */
export async function writeSetting(key: string, value: unknown): Promise<void> {
  const store = await openStore();
  await store.set(key, value);
  await store.save();
}
