// Path rules of the file intake: which files are offered and when two paths are one file.

/**
 * The extensions the page offers and accepts, in the order they are shown: the page's only
 * list. It mirrors the engine's table of accepted inputs (`kKnownExtensions` in
 * src/parse/file_format.cpp) except ODS, which the engine reads but the page does not offer.
 */
export const ACCEPTED_EXTENSIONS = ["xlsx", "xls", "csv", "tsv", "txt"] as const;

/** The `accept` value of the web view's own file chooser. */
export const ACCEPT_ATTRIBUTE = ACCEPTED_EXTENSIONS.map((ext) => "." + ext).join(",");

/** Two paths with the same key are the same file to the page. */
export function pathKey(path: string): string {
  return path.replace(/\\/g, "/").toLowerCase();
}

/** The text after the last "." of the whole path, lower-cased; a path without "." is its own extension. */
export function extensionOf(path: string): string {
  const dot = path.lastIndexOf(".");
  return (dot === -1 ? path : path.slice(dot + 1)).toLowerCase();
}

export function hasAcceptedExtension(path: string): boolean {
  return (ACCEPTED_EXTENSIONS as readonly string[]).includes(extensionOf(path));
}

/** The last path component, after the last "/" or "\". */
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(cut + 1);
}
