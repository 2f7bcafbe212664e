// MainPage's merge options, "Merge & Save" and saved settings in one hook:
// the upkeep that keeps the options in step with the file list, the saved
// settings read at start, and the handlers the right column's panels call.
import { useCallback, useEffect, useMemo, useRef, type Dispatch, type SetStateAction } from "react";
import * as actions from "./mergeActions";
import { formatForInput, upkeepJoinColumns } from "./mergeRequest";
import { buildPreset, presetsWithout, presetsWithSaved } from "./presets";
import { readableFiles, type Preset } from "./types";

/** How long "Saved as" stays; its fade runs for the same time. */
export const SAVED_PRESET_NOTICE_MS = 2500;

export interface MergeActionsSetters extends actions.MergeSetters {
  setJoinColumns: Dispatch<SetStateAction<string[]>>;
  setPresets: (presets: Preset[]) => void;
  setIsNamingPreset: (value: boolean) => void;
  setPresetName: (value: string) => void;
  setSavedPresetName: (value: string | null) => void;
}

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

export function useMergeActions(state: actions.MergeState, set: MergeActionsSetters): MergeActions {
  // Handlers run after awaits and from timers; they must see the page as it is then.
  const stateRef = useRef(state);
  stateRef.current = state;
  const setRef = useRef(set);
  setRef.current = set;

  const readable = useMemo(() => readableFiles(state.files), [state.files]);
  const firstFormat = readable.length > 0 ? readable[0].meta.format : null;

  // Follows the first readable file only when its format changes, so a format
  // the user picked stays until then.
  useEffect(() => {
    if (firstFormat !== null) setRef.current.setFormat(formatForInput(firstFormat));
  }, [firstFormat]);

  useEffect(() => {
    setRef.current.setJoinColumns((current) => upkeepJoinColumns(current, readable));
  }, [readable]);

  // The list as last changed by this page, ahead of the state while a store
  // write is pending, so quick successive changes build on one another.
  const presetsRef = useRef<Preset[] | null>(null);
  useEffect(() => {
    let active = true;
    void actions.loadPresets().then((stored) => {
      if (!active || presetsRef.current !== null) return;
      presetsRef.current = stored;
      setRef.current.setPresets(stored);
    });
    return () => {
      active = false;
    };
  }, []);

  const commitPresets = useCallback(async (next: Preset[]): Promise<boolean> => {
    presetsRef.current = next;
    const failure = await actions.storePresets(next);
    setRef.current.setPresets(next);
    // A change that could not be written is lost at the next start: say so
    // rather than let the page look as if it were kept.
    if (failure !== null) setRef.current.setErrorMessage(failure);
    return failure === null;
  }, []);

  const savePreset = useCallback(
    (name: string) => {
      const preset = buildPreset(name, stateRef.current, new Date().toLocaleDateString());
      return commitPresets(presetsWithSaved(presetsRef.current ?? [], preset));
    },
    [commitPresets],
  );

  const deletePreset = useCallback(
    async (name: string) => {
      await commitPresets(presetsWithout(presetsRef.current ?? [], name));
    },
    [commitPresets],
  );

  const noticeTimer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(noticeTimer.current), []);

  const submitPresetName = useCallback(
    (text: string) => {
      const name = text.trim();
      if (name === "") return;
      const page = setRef.current;
      page.setPresetName("");
      page.setIsNamingPreset(false);
      void savePreset(name).then((stored) => {
        if (!stored) return;
        window.clearTimeout(noticeTimer.current);
        setRef.current.setSavedPresetName(name);
        noticeTimer.current = window.setTimeout(
          () => setRef.current.setSavedPresetName(null),
          SAVED_PRESET_NOTICE_MS,
        );
      });
    },
    [savePreset],
  );

  const startNamingPreset = useCallback(() => setRef.current.setIsNamingPreset(true), []);
  const cancelNamingPreset = useCallback(() => {
    setRef.current.setIsNamingPreset(false);
    setRef.current.setPresetName("");
  }, []);

  const mergeAndSave = useCallback(() => actions.mergeAndSave(stateRef.current, setRef.current), []);
  const editPreset = useCallback((preset: Preset) => actions.editPreset(preset, stateRef.current, setRef.current), []);
  const applyPreset = useCallback(
    (preset: Preset) => actions.applyPreset(preset, stateRef.current, setRef.current),
    [],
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
