// Numbers in the user's locale. The web view's preferred languages are the user's choice;
// the script engine's bare default can fall back to a POSIX locale without digit grouping.

function userLocales(): string[] {
  const wanted = typeof navigator === "undefined" ? [] : navigator.languages ?? [navigator.language];
  // A tag the engine rejects (such as "C" from an unset system locale) is passed over, not fatal.
  return wanted.filter((tag) => {
    try {
      return Intl.NumberFormat.supportedLocalesOf(tag).length > 0;
    } catch {
      return false;
    }
  });
}

let countFormat: Intl.NumberFormat | null = null;

/** A whole number with the user's digit grouping, e.g. 1,234,567 in English. */
export function formatCount(value: number): string {
  countFormat ??= new Intl.NumberFormat(userLocales());
  return countFormat.format(value);
}
