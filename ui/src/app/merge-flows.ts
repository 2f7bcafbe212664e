// The page's merge flows: "Merge & Save", taking over a saved setting (Edit)
// and applying one (Apply). Each reads the page's choices as they are when it
// starts and reports what happens as page actions.
import type { Dispatch } from "react";
import { errorText, saveDialog } from "../native";
import { mergeAndExport } from "../native/commands";
import { buildMergeRequest, saveDialogOptions, type MergeChoices } from "../features/merge/merge-request";
import { buildApplyRequest, matchPresetFiles, PRESETS_KEY, presetsFromStore, validatePreset } from "../features/presets/presets";
import { readSetting, writeSetting } from "../lib/settings-store";
import { readableFiles, type FileEntry, type Preset } from "../lib/types";
import type { PageAction } from "./page-state";

export interface MergeState extends MergeChoices {
  files: readonly FileEntry[];
}

/**
 * "Merge & Save": asks where to write, then merges the readable files with the
 * page's choices. The previous outcome disappears as soon as it starts, also
 * when the user then cancels.
 */
export async function mergeAndSave(state: MergeState, dispatch: Dispatch<PageAction>): Promise<void> {
  const readable = readableFiles(state.files);
  if (readable.length === 0) return;
  dispatch({ type: "mergeStarted" });
  try {
    const outputPath = await saveDialog(saveDialogOptions(state.format));
    if (!outputPath) return;
    dispatch({ type: "mergeSaved", path: await mergeAndExport(buildMergeRequest(state, readable, outputPath)) });
  } catch (e) {
    dispatch({ type: "mergeFailed", message: errorText(e) });
  } finally {
    dispatch({ type: "mergeEnded" });
  }
}

/** The fitted file list, or the reason the setting does not fit the loaded files. */
function fitPreset(preset: Preset, files: readonly FileEntry[]): { files: FileEntry[] } | { message: string } {
  const matched = matchPresetFiles(preset, files);
  const message = validatePreset(preset, readableFiles(matched));
  return message === null ? { files: matched } : { message };
}

/** Edit: takes the setting over and shows the Merge view; answers why not when it does not fit. */
export function editPreset(preset: Preset, state: MergeState, dispatch: Dispatch<PageAction>): string | null {
  const fit = fitPreset(preset, state.files);
  if ("message" in fit) return fit.message;
  dispatch({ type: "presetTakenOver", preset, files: fit.files });
  dispatch({ type: "tabSelected", tab: "merge" });
  return null;
}

/**
 * Apply: takes the setting over and merges at once with its own choices.
 * Answers the refusal or the merge's error text for the card, or null after
 * a success or a cancel (the taken-over choices stay either way).
 */
export async function applyPreset(preset: Preset, state: MergeState, dispatch: Dispatch<PageAction>): Promise<string | null> {
  const fit = fitPreset(preset, state.files);
  if ("message" in fit) return fit.message;
  dispatch({ type: "presetTakenOver", preset, files: fit.files });
  dispatch({ type: "mergeStarted" });
  try {
    const outputPath = await saveDialog(saveDialogOptions(preset.format));
    if (!outputPath) return null;
    const readable = readableFiles(fit.files);
    const request = buildApplyRequest(preset, readable, state, outputPath);
    dispatch({ type: "mergeSaved", path: await mergeAndExport(request) });
    return null;
  } catch (e) {
    const text = errorText(e);
    dispatch({ type: "mergeFailed", message: text });
    return text;
  } finally {
    dispatch({ type: "mergeEnded" });
  }
}

/** The saved settings as the store holds them now (other windows' included); null when it cannot be read. */
export async function loadPresets(): Promise<Preset[] | null> {
  try {
    return presetsFromStore(await readSetting<unknown>(PRESETS_KEY));
  } catch {
    return null;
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
