// The colour theme: an attribute on the root element that the palette keys on.
import { readSetting, writeSetting } from "./settings-store";

export const DARK_MODE_KEY = "darkMode";

export function applyTheme(dark: unknown): void {
  document.documentElement.setAttribute("data-theme", dark ? "dark" : "light");
}

/**
 * The stored choice by its truth value, or null when the store cannot be read
 * (the document then keeps no theme attribute and the light palette applies).
 */
export async function readStoredDarkMode(): Promise<boolean | null> {
  try {
    return Boolean(await readSetting<unknown>(DARK_MODE_KEY));
  } catch {
    return null;
  }
}

/** Remembers the choice; a failing store only means it is forgotten at the next start. */
export async function storeDarkMode(dark: boolean): Promise<void> {
  try {
    await writeSetting(DARK_MODE_KEY, dark);
  } catch {
    // The theme has already changed for this run.
  }
}
