// The page's merge flows: "Merge & Save", taking over a saved setting (Edit)
// and applying one (Apply). Each reads the page's choices as they are when it
// starts and reports through the page's setters.
import { errorText, invoke, saveDialog } from "../native";
import { buildMergeRequest, saveDialogOptions, type MergeChoices, type MergeRequest } from "./mergeRequest";
import { buildApplyRequest, matchPresetFiles, PRESETS_KEY, presetsFromStore, validatePreset } from "./presets";
import { readSetting, writeSetting } from "./settingsStore";
import { readableFiles, type FileEntry, type MergeDirection, type OutputFormat, type Preset, type ViewTab } from "./types";

export interface MergeState extends MergeChoices {
  files: readonly FileEntry[];
}

/** The page's setters these flows change; MainPage's state setters fit as they are. */
export interface MergeSetters {
  setFiles: (files: FileEntry[]) => void;
  setMergeDirection: (direction: MergeDirection) => void;
  setKeepUnmatched: (value: boolean) => void;
  setRenameDuplicates: (value: boolean) => void;
  setSkipDuplicateColumns: (value: boolean) => void;
  setJoinColumns: (joinColumns: string[]) => void;
  setFormat: (format: OutputFormat) => void;
  setMatchedColumnOrder: (order: string[]) => void;
  setIsMerging: (value: boolean) => void;
  setSavedPath: (path: string | null) => void;
  setErrorMessage: (message: string | null) => void;
  setActiveTab: (tab: ViewTab) => void;
}

const MERGE_COMMAND = "merge_and_export";

function sendMerge(request: MergeRequest): Promise<string> {
  return invoke<string>(MERGE_COMMAND, { files: request.files, settings: request.settings });
}

/**
 * "Merge & Save": asks where to write, then merges the readable files with the
 * page's choices. The previous outcome disappears as soon as it starts, also
 * when the user then cancels.
 */
export async function mergeAndSave(state: MergeState, set: MergeSetters): Promise<void> {
  const readable = readableFiles(state.files);
  if (readable.length === 0) return;
  set.setIsMerging(true);
  set.setErrorMessage(null);
  set.setSavedPath(null);
  try {
    const outputPath = await saveDialog(saveDialogOptions(state.format));
    if (!outputPath) return;
    set.setSavedPath(await sendMerge(buildMergeRequest(state, readable, outputPath)));
  } catch (e) {
    set.setErrorMessage(errorText(e));
  } finally {
    set.setIsMerging(false);
  }
}

/** The fitted file list, or the reason the setting does not fit the loaded files. */
function fitPreset(preset: Preset, files: readonly FileEntry[]): { files: FileEntry[] } | { message: string } {
  const matched = matchPresetFiles(preset, files);
  const message = validatePreset(preset, readableFiles(matched));
  return message === null ? { files: matched } : { message };
}

/**
 * Puts a setting's choices on the page. The page's own upkeep then fits the
 * column order and join columns to the new list, and the output format
 * follows the first file again if the reorder changed its format.
 */
function takeOver(preset: Preset, files: FileEntry[], set: MergeSetters): void {
  set.setFiles(files);
  set.setMergeDirection(preset.direction);
  set.setKeepUnmatched(preset.keepUnmatched);
  set.setRenameDuplicates(preset.renameDuplicates);
  set.setSkipDuplicateColumns(preset.skipDuplicateColumns);
  set.setFormat(preset.format);
  set.setSavedPath(null);
  set.setErrorMessage(null);
  if (preset.direction === "horizontal") {
    set.setJoinColumns([...preset.joinColumns]);
  } else if (preset.matchedColumnOrder.length > 0) {
    set.setMatchedColumnOrder([...preset.matchedColumnOrder]);
  }
}

/** Edit: takes the setting over and shows the Merge view; answers why not when it does not fit. */
export function editPreset(preset: Preset, state: MergeState, set: MergeSetters): string | null {
  const fit = fitPreset(preset, state.files);
  if ("message" in fit) return fit.message;
  takeOver(preset, fit.files, set);
  set.setActiveTab("merge");
  return null;
}

/**
 * Apply: takes the setting over and merges at once with its own choices.
 * Answers the refusal or the merge's error text for the card, or null after
 * a success or a cancel (the taken-over choices stay either way).
 */
export async function applyPreset(preset: Preset, state: MergeState, set: MergeSetters): Promise<string | null> {
  const fit = fitPreset(preset, state.files);
  if ("message" in fit) return fit.message;
  takeOver(preset, fit.files, set);
  set.setIsMerging(true);
  try {
    const outputPath = await saveDialog(saveDialogOptions(preset.format));
    if (!outputPath) return null;
    const readable = readableFiles(fit.files);
    const request = buildApplyRequest(preset, readable, state.selectedUnmatched, state.joinColumns, outputPath);
    set.setSavedPath(await sendMerge(request));
    return null;
  } catch (e) {
    const text = errorText(e);
    set.setErrorMessage(text);
    return text;
  } finally {
    set.setIsMerging(false);
  }
}

/** The saved settings at start; none when the store has none or cannot be read. */
export async function loadPresets(): Promise<Preset[]> {
  try {
    return presetsFromStore(await readSetting<unknown>(PRESETS_KEY));
  } catch {
    return [];
  }
}

/**
 * Writes the whole list. Answers the store's error text when the write fails,
 * so the page can say that the change will not outlive this run.
 */
export async function storePresets(presets: readonly Preset[]): Promise<string | null> {
  try {
    await writeSetting(PRESETS_KEY, presets);
    return null;
  } catch (e) {
    return errorText(e);
  }
}
