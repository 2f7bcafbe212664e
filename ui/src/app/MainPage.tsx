import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import { AppHeader } from "./AppHeader";
import { ColumnAnalysis } from "../features/columns/ColumnAnalysis";
import { DropZone } from "../features/files/DropZone";
import { ErrorBanner } from "./ErrorBanner";
import { FileList } from "../features/files/FileList";
import { SavedToast } from "./SavedToast";
import { SettingsTab } from "../features/settings/SettingsTab";
import { TabBar } from "./TabBar";
import { WindowDropArea } from "./WindowDropArea";
import { ApplyTab } from "../features/presets/ApplyTab";
import { MergeMethodPanel } from "../features/merge/MergeMethodPanel";
import { MergeSettingsPanel } from "../features/presets/MergeSettingsPanel";
import { SaveAsPanel } from "../features/merge/SaveAsPanel";
import { leavesOutDuplicates } from "../features/merge/merge-request";
import { INITIAL_PAGE_STATE, pageReducer } from "./page-state";
import { useMergeActions } from "./use-merge-actions";
import { sharedColumns as findSharedColumns, unwrittenJoinKeys } from "../lib/columns";
import { addFiles as intakeFiles } from "../features/files/file-intake";
import { listenToSettingsNotices } from "../lib/settings-store";
import { applyTheme, readStoredDarkMode, storeDarkMode } from "../lib/theme";
import { readableFiles } from "../lib/types";
import { errorText } from "../native";
import { parseFile, revealInExplorer } from "../native/commands";
import "./MainPage.css";

/** How long the saved notice stays; its animation runs for the same time. */

export function MainPage() {
  // ---- state ----
  // The files, merge choices, merge outcome, view and saved settings change only through named actions.
  const [state, dispatch] = useReducer(pageReducer, INITIAL_PAGE_STATE);
  const { files, mergeDirection, keepUnmatched, selectedUnmatched, renameDuplicates, skipDuplicateColumns } = state;
  const { joinColumns, format, matchedColumnOrder, isMerging, savedPath, errorMessage, activeTab } = state;
  const { presets, isNamingPreset, presetName, savedPresetName } = state;
  // Keys of the paths being probed; shared by overlapping intakes and never drawn.
  const inFlightPaths = useRef<Set<string>>(new Set());
  const [darkMode, setDarkModeState] = useState(false);

  // ---- derived values ----
  const readable = useMemo(() => readableFiles(files), [files]);
  const sharedColumns = useMemo(() => findSharedColumns(readable), [readable]);
  const hasFiles = files.length > 0;
  const fileCount = readable.length;
  const unwrittenKeys = useMemo(() => unwrittenJoinKeys(joinColumns, readable.length), [joinColumns, readable.length]);
  const rowCount = useMemo(() => files.reduce((sum, entry) => sum + entry.meta.rowCount, 0), [files]);

  // ---- settings file ----
  // What the store has to tell the user (a damaged settings file kept aside) shows in the banner.
  useEffect(() => listenToSettingsNotices((message) => dispatch({ type: "settingsNotice", message })), []);

  // ---- theme ----
  // A choice made before the stored one has been read wins over it.
  const themeChosen = useRef(false);
  useEffect(() => {
    let active = true;
    void readStoredDarkMode().then((stored) => {
      if (!active || stored === null || themeChosen.current) return;
      setDarkModeState(stored);
      applyTheme(stored);
    });
    return () => {
      active = false;
    };
  }, []);

  const setDarkMode = useCallback((value: boolean) => {
    themeChosen.current = true;
    setDarkModeState(value);
    applyTheme(value);
    void storeDarkMode(value);
  }, []);

  const revealSavedFile = useCallback(() => {
    if (savedPath === null) return;
    revealInExplorer(savedPath).catch((e: unknown) => dispatch({ type: "revealFailed", message: errorText(e) }));
  }, [savedPath]);

  // ---- file list ----
  // Removing the last file takes the list away; the focus goes to the drop zone that replaces it.
  const dropZoneRef = useRef<HTMLDivElement>(null);
  const focusDropZone = useRef(false);
  useEffect(() => {
    if (hasFiles || !focusDropZone.current) return;
    focusDropZone.current = false;
    dropZoneRef.current?.focus();
  }, [hasFiles]);

  const removeFile = useCallback(
    (position: number) => {
      focusDropZone.current = files.length === 1;
      dispatch({ type: "fileRemoved", position });
    },
    [files.length],
  );

  // ---- file intake ----
  const addFiles = useCallback(
    (candidates: string[]) =>
      intakeFiles(candidates, {
        listed: files,
        inFlight: inFlightPaths.current,
        probe: parseFile,
        describeError: errorText,
        append: (entries) => dispatch({ type: "filesProbed", entries }),
      }),
    [files],
  );

  const handleFilesAdded = useCallback((paths: string[]) => void addFiles(paths), [addFiles]);

  // ---- column analysis ----
  useEffect(() => {
    dispatch({ type: "sharedColumnsChanged", shared: sharedColumns });
  }, [sharedColumns]);

  // ---- merge options, saving and saved settings ----
  // Also keeps the output format and join columns in step with the file list and reads the saved settings at start.
  const mergeActions = useMergeActions(state, dispatch);

  return (
    <div className="main-page">
      <WindowDropArea onDrop={handleFilesAdded}>
        <AppHeader
          darkMode={darkMode}
          settingsActive={activeTab === "settings"}
          onToggleTheme={() => setDarkMode(!darkMode)}
          onToggleSettings={() => dispatch({ type: "settingsToggled" })}
        />
        <div className="main-inner">
          <div className="main-column main-column-left">
            <DropZone
              onFilesAdded={handleFilesAdded}
              compact={hasFiles}
              zoneRef={dropZoneRef}
            />
            {hasFiles && (
              <section className="file-section">
                <div className="file-section-label">
                  Files <span className="file-section-count">({files.length})</span>
                </div>
                <FileList
                  files={files}
                  onRemove={removeFile}
                  onReorder={(from, to) => dispatch({ type: "fileMoved", from, to })}
                />
              </section>
            )}
            {hasFiles && (
              <ColumnAnalysis
                files={readable}
                sharedColumns={sharedColumns}
                direction={mergeDirection}
                keepUnmatched={keepUnmatched}
                selectedUnmatched={selectedUnmatched}
                onUnmatchedSelectionChange={(selection) => dispatch({ type: "unmatchedSelectionChanged", selection })}
                onToggleVerticalExclusion={(column) => dispatch({ type: "verticalExclusionToggled", column })}
                onResetExcludedColumns={() => dispatch({ type: "exclusionsReset" })}
                matchedColumnOrder={matchedColumnOrder}
                onReorderMatchedColumns={(from, to) => dispatch({ type: "matchedColumnMoved", from, to })}
                // Shown as skipped exactly when the merge leaves them out.
                skipDuplicateColumns={leavesOutDuplicates(state)}
                // A later file's key only finds the rows; the first file's key column is what is written.
                joinKeys={unwrittenKeys}
                onToggleExcludedColumn={(readablePos, column) =>
                  dispatch({ type: "exclusionToggled", readablePos, column })
                }
                onExcludeAllColumns={(readablePos) => dispatch({ type: "allColumnsExcluded", readablePos })}
                onIncludeAllColumns={(readablePos) => dispatch({ type: "allColumnsIncluded", readablePos })}
              />
            )}
          </div>
          <div className="main-column main-column-right">
            <TabBar activeTab={activeTab} onSelect={(tab) => dispatch({ type: "tabSelected", tab })} />
            {activeTab === "merge" && (
              <>
                {fileCount >= 2 && (
                  <MergeMethodPanel
                    direction={mergeDirection}
                    keepUnmatched={keepUnmatched}
                    renameDuplicates={renameDuplicates}
                    skipDuplicateColumns={skipDuplicateColumns}
                    files={readable}
                    joinColumns={joinColumns}
                    onDirectionChange={(direction) => dispatch({ type: "directionChosen", direction })}
                    onKeepUnmatchedChange={(value) => dispatch({ type: "keepUnmatchedSet", value })}
                    onRenameDuplicatesChange={(value) => dispatch({ type: "renameDuplicatesSet", value })}
                    onSkipDuplicateColumnsChange={(value) => dispatch({ type: "skipDuplicateColumnsSet", value })}
                    onJoinColumnsChange={(joinColumns) => dispatch({ type: "joinColumnsChosen", joinColumns })}
                  />
                )}
                {fileCount >= 2 && (
                  <MergeSettingsPanel
                    isNamingPreset={isNamingPreset}
                    presetName={presetName}
                    savedPresetName={savedPresetName}
                    onStartNaming={mergeActions.startNamingPreset}
                    onPresetNameChange={(name) => dispatch({ type: "presetNameTyped", name })}
                    onSave={mergeActions.submitPresetName}
                    onCancel={mergeActions.cancelNamingPreset}
                  />
                )}
                {fileCount >= 1 && (
                  <SaveAsPanel
                    format={format}
                    onFormatChange={(chosen) => dispatch({ type: "formatChosen", format: chosen })}
                    onMerge={() => void mergeActions.mergeAndSave()}
                    isMerging={isMerging}
                    fileCount={fileCount}
                    rowCount={rowCount}
                  />
                )}
                {errorMessage !== null && <ErrorBanner errorMessage={errorMessage} />}
              </>
            )}
            {activeTab === "apply" && (
              <ApplyTab
                presets={presets}
                onApply={mergeActions.applyPreset}
                onEdit={mergeActions.editPreset}
                onDelete={(name) => void mergeActions.deletePreset(name)}
              />
            )}
            {activeTab === "settings" && <SettingsTab />}
          </div>
        </div>
      </WindowDropArea>
      {savedPath !== null && (
        <SavedToast key={savedPath} savedPath={savedPath} onRevealSavedFile={revealSavedFile} />
      )}
    </div>
  );
}
