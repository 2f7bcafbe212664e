// MainPage's merge options, "Merge & Save" and saved settings in one hook:
// the upkeep that keeps the options in step with the file list, the saved
// settings read at start and again as other windows may change them, and the
// handlers the right column's panels call.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, type Dispatch } from "react";
import * as actions from "./merge-flows";
import type { PageAction, PageState } from "./page-state";
import { buildPreset, presetsWithout, presetsWithSaved } from "../features/presets/presets";
import { readableFiles, type Preset } from "../lib/types";

/** How long "Saved as" stays; its fade runs for the same time. */
export const SAVED_PRESET_NOTICE_MS = 2500;

export interface MergeActions {
  mergeAndSave: () => Promise<void>;
  editPreset: (preset: Preset) => string | null;
  applyPreset: (preset: Preset) => Promise<string | null>;
  /** Stores the setting; answers false when the store could not be written. */
  savePreset: (name: string) => Promise<boolean>;
  deletePreset: (name: string) => Promise<void>;
  startNamingPreset: () => void;
  /** Enter or "Save" in the name row. */
  submitPresetName: (text: string) => void;
  /** Escape or "Cancel" in the name row. */
  cancelNamingPreset: () => void;
}

export function useMergeActions(
  state: actions.MergeState & Pick<PageState, "activeTab">,
  dispatch: Dispatch<PageAction>,
): MergeActions {
  // Handlers run after awaits and from timers; they must see the page as it is then.
  const stateRef = useRef(state);
  useLayoutEffect(() => {
    stateRef.current = state;
  });

  const readable = useMemo(() => readableFiles(state.files), [state.files]);
  const firstFormat = readable.length > 0 ? readable[0].meta.format : null;

  // Follows the first readable file only when its format changes, so a format
  // the user picked stays until then.
  useEffect(() => {
    if (firstFormat !== null) dispatch({ type: "firstFormatChanged", format: firstFormat });
  }, [firstFormat, dispatch]);

  useEffect(() => {
    dispatch({ type: "readableFilesChanged", readable });
  }, [readable, dispatch]);

  // The saved settings' store accesses run one after another, each from the list the
  // last one left: the store merges a written list against the one this page last
  // read or wrote, so no list may be made from one older than that.
  const presetsRef = useRef<Preset[]>([]);
  const presetQueue = useRef<Promise<unknown>>(Promise.resolve());
  const queuePresetTask = useCallback(<T>(task: () => Promise<T>): Promise<T> => {
    const run = presetQueue.current.then(task);
    presetQueue.current = run.catch(() => undefined);
    return run;
  }, []);

  const showPresets = useCallback(
    (presets: Preset[]) => {
      presetsRef.current = presets;
      dispatch({ type: "presetsChanged", presets });
    },
    [dispatch],
  );

  // Read at start and whenever the Apply view is shown, so it lists what other
  // windows saved meanwhile; a store that cannot be read leaves the list as it is.
  const rereadPresets = useCallback(
    () =>
      queuePresetTask(async () => {
        const stored = await actions.loadPresets();
        if (stored !== null) showPresets(stored);
      }),
    [queuePresetTask, showPresets],
  );
  const applyViewShown = state.activeTab === "apply";
  useEffect(() => {
    void rereadPresets();
  }, [rereadPresets]);
  useEffect(() => {
    if (applyViewShown) void rereadPresets();
  }, [applyViewShown, rereadPresets]);

  const commitPresets = useCallback(
    (change: (presets: readonly Preset[]) => Preset[]): Promise<boolean> =>
      queuePresetTask(async () => {
        const next = change(presetsRef.current);
        const failure = await actions.storePresets(next);
        // Once written, the file also holds what other windows saved.
        showPresets((failure === null ? await actions.loadPresets() : null) ?? next);
        // A change that could not be written is lost at the next start: say so
        // rather than let the page look as if it were kept.
        if (failure !== null) dispatch({ type: "presetsNotStored", message: failure });
        return failure === null;
      }),
    [queuePresetTask, showPresets, dispatch],
  );

  const savePreset = useCallback(
    (name: string) => {
      const preset = buildPreset(name, stateRef.current, new Date().toLocaleDateString());
      return commitPresets((presets) => presetsWithSaved(presets, preset));
    },
    [commitPresets],
  );

  const deletePreset = useCallback(
    async (name: string) => {
      await commitPresets((presets) => presetsWithout(presets, name));
    },
    [commitPresets],
  );

  const noticeTimer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(noticeTimer.current), []);

  const submitPresetName = useCallback(
    (text: string) => {
      const name = text.trim();
      if (name === "") return;
      dispatch({ type: "presetNamingClosed" });
      void savePreset(name).then((stored) => {
        if (!stored) return;
        window.clearTimeout(noticeTimer.current);
        dispatch({ type: "presetSavedNoticeShown", name });
        noticeTimer.current = window.setTimeout(
          () => dispatch({ type: "presetSavedNoticeEnded" }),
          SAVED_PRESET_NOTICE_MS,
        );
      });
    },
    [savePreset, dispatch],
  );

  const startNamingPreset = useCallback(() => dispatch({ type: "presetNamingStarted" }), [dispatch]);
  const cancelNamingPreset = useCallback(() => dispatch({ type: "presetNamingClosed" }), [dispatch]);

  const mergeAndSave = useCallback(() => actions.mergeAndSave(stateRef.current, dispatch), [dispatch]);
  const editPreset = useCallback(
    (preset: Preset) => actions.editPreset(preset, stateRef.current, dispatch),
    [dispatch],
  );
  const applyPreset = useCallback(
    (preset: Preset) => actions.applyPreset(preset, stateRef.current, dispatch),
    [dispatch],
  );

  return {
    mergeAndSave,
    editPreset,
    applyPreset,
    savePreset,
    deletePreset,
    startNamingPreset,
    submitPresetName,
    cancelNamingPreset,
  };
}
