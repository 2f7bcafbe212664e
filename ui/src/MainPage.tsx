import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { AppHeader } from "./components/AppHeader";
import { ColumnAnalysis } from "./components/ColumnAnalysis";
import { DropZone } from "./components/DropZone";
import { ErrorBanner } from "./components/ErrorBanner";
import { FileList } from "./components/FileList";
import { SavedToast } from "./components/SavedToast";
import { SettingsTab } from "./components/SettingsTab";
import { TabBar } from "./components/TabBar";
import { ApplyTab } from "./components/ApplyTab";
import { MergeMethodPanel } from "./components/MergeMethodPanel";
import { MergeSettingsPanel } from "./components/MergeSettingsPanel";
import { SaveAsPanel } from "./components/SaveAsPanel";
import { useMergeActions } from "./lib/useMergeActions";
import { moveItem, sharedColumns as findSharedColumns, upkeepMatchedOrder } from "./lib/columns";
import {
  excludeAllColumns,
  includeAllColumns,
  resetExcludedColumns,
  toggleExcludedColumn,
  toggleVerticalExclusion,
} from "./lib/exclusions";
import { addFiles as intakeFiles } from "./lib/fileIntake";
import { applyTheme, readStoredDarkMode, storeDarkMode } from "./lib/theme";
import type { FileEntry, FileMeta, MergeDirection, OutputFormat, Preset, ViewTab } from "./lib/types";
import { errorText, invoke, onDragDropEvent } from "./native";
import "./MainPage.css";

/** How long the saved notice stays; its animation runs for the same time. */
const SAVED_NOTICE_MS = 3500;

export function MainPage() {
  // ---- state ----
  const [files, setFiles] = useState<FileEntry[]>([]);
  const [isDraggingOver, setIsDraggingOver] = useState(false);
  const [mergeDirection, setMergeDirection] = useState<MergeDirection>("vertical");
  const [keepUnmatched, setKeepUnmatched] = useState(true);
  const [selectedUnmatched, setSelectedUnmatched] = useState<string[]>([]);
  const [renameDuplicates, setRenameDuplicates] = useState(false);
  const [skipDuplicateColumns, setSkipDuplicateColumns] = useState(false);
  const [joinColumns, setJoinColumns] = useState<string[]>([]);
  const [format, setFormat] = useState<OutputFormat>("xlsx");
  const [isMerging, setIsMerging] = useState(false);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [toastVisible, setToastVisible] = useState(false);
  const [errorMessage, setErrorMessage] = useState<string | null>(null);
  const [activeTab, setActiveTab] = useState<ViewTab>("merge");
  const [matchedColumnOrder, setMatchedColumnOrder] = useState<string[]>([]);
  const [presets, setPresets] = useState<Preset[]>([]);
  const [isNamingPreset, setIsNamingPreset] = useState(false);
  const [presetName, setPresetName] = useState("");
  const [savedPresetName, setSavedPresetName] = useState<string | null>(null);
  // Keys of the paths being probed; shared by overlapping intakes and never drawn.
  const inFlightPaths = useRef<Set<string>>(new Set());
  const [darkMode, setDarkModeState] = useState(false);

  // ---- derived values ----
  const readable = useMemo(() => files.filter((entry) => entry.error === null), [files]);
  const sharedColumns = useMemo(() => findSharedColumns(readable), [readable]);
  const hasFiles = files.length > 0;
  const fileCount = readable.length;
  const rowCount = useMemo(() => files.reduce((sum, entry) => sum + entry.meta.rowCount, 0), [files]);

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

  const toggleSettings = useCallback(() => {
    setActiveTab((tab) => (tab === "settings" ? "merge" : "settings"));
  }, []);

  // ---- saved notice ----
  useEffect(() => {
    if (savedPath === null) return;
    setToastVisible(true);
    const timer = window.setTimeout(() => setToastVisible(false), SAVED_NOTICE_MS);
    return () => window.clearTimeout(timer);
  }, [savedPath]);

  const revealSavedFile = useCallback(() => {
    if (savedPath === null) return;
    invoke("reveal_in_explorer", { path: savedPath }).catch(() => undefined);
  }, [savedPath]);

  // ---- file intake ----
  const addFiles = useCallback(
    (candidates: string[]) =>
      intakeFiles(candidates, {
        listed: files,
        inFlight: inFlightPaths.current,
        probe: (path) => invoke<FileMeta>("parse_file", { path }),
        describeError: errorText,
        update: setFiles,
      }),
    [files],
  );

  const handleFilesAdded = useCallback((paths: string[]) => void addFiles(paths), [addFiles]);

  // Renewed with every new addFiles so a drop always sees the current list.
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let active = true;
    onDragDropEvent((event) => {
      if (event.type === "enter") {
        setIsDraggingOver(true);
      } else if (event.type === "leave") {
        setIsDraggingOver(false);
      } else if (event.type === "drop") {
        setIsDraggingOver(false);
        void addFiles(event.paths);
      }
    }).then(
      (stop) => {
        if (active) unlisten = stop;
        else stop();
      },
      () => undefined, // Without the subscription dropping does nothing; browsing still works.
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [addFiles]);

  const removeFile = useCallback((position: number) => {
    setFiles((current) => current.filter((_, idx) => idx !== position));
  }, []);

  const reorderFiles = useCallback((from: number, to: number) => {
    setFiles((current) => moveItem(current, from, to));
  }, []);

  // ---- column analysis ----
  useEffect(() => {
    setMatchedColumnOrder((current) => upkeepMatchedOrder(current, sharedColumns));
  }, [sharedColumns]);

  const onToggleVerticalExclusion = useCallback((column: string) => {
    setFiles((current) => toggleVerticalExclusion(current, column));
  }, []);
  const onToggleExcludedColumn = useCallback((readablePos: number, column: string) => {
    setFiles((current) => toggleExcludedColumn(current, readablePos, column));
  }, []);
  const onExcludeAllColumns = useCallback((readablePos: number) => {
    setFiles((current) => excludeAllColumns(current, readablePos));
  }, []);
  const onIncludeAllColumns = useCallback((readablePos: number) => {
    setFiles((current) => includeAllColumns(current, readablePos));
  }, []);
  const onResetExcludedColumns = useCallback(() => {
    setFiles((current) => resetExcludedColumns(current));
  }, []);
  const onReorderMatchedColumns = useCallback((from: number, to: number) => {
    setMatchedColumnOrder((current) => moveItem(current, from, to));
  }, []);

  // ---- merge options, saving and saved settings ----
  // Also keeps the output format and join columns in step with the file list and reads the saved settings at start.
  const mergeActions = useMergeActions(
    { files, mergeDirection, keepUnmatched, selectedUnmatched, renameDuplicates, skipDuplicateColumns, joinColumns, format, matchedColumnOrder },
    {
      setFiles,
      setMergeDirection,
      setKeepUnmatched,
      setRenameDuplicates,
      setSkipDuplicateColumns,
      setJoinColumns,
      setFormat,
      setMatchedColumnOrder,
      setIsMerging,
      setSavedPath,
      setErrorMessage,
      setActiveTab,
      setPresets,
      setIsNamingPreset,
      setPresetName,
      setSavedPresetName,
    },
  );

  return (
    <div className="main-page">
      <div id="app-content" className={isDraggingOver ? "is-dragging-over" : undefined}>
        <AppHeader
          darkMode={darkMode}
          settingsActive={activeTab === "settings"}
          onToggleTheme={() => setDarkMode(!darkMode)}
          onToggleSettings={toggleSettings}
        />
        <div className="main-inner">
          <div className="main-column main-column-left">
            <DropZone onFilesAdded={handleFilesAdded} isDraggingOver={isDraggingOver} compact={hasFiles} />
            {hasFiles && (
              <section className="file-section">
                <div className="file-section-label">
                  Files <span className="file-section-count">({files.length})</span>
                </div>
                <FileList files={files} onRemove={removeFile} onReorder={reorderFiles} />
              </section>
            )}
            {hasFiles && (
              <ColumnAnalysis
                files={readable}
                sharedColumns={sharedColumns}
                direction={mergeDirection}
                keepUnmatched={keepUnmatched}
                selectedUnmatched={selectedUnmatched}
                onUnmatchedSelectionChange={setSelectedUnmatched}
                onToggleVerticalExclusion={onToggleVerticalExclusion}
                onResetExcludedColumns={onResetExcludedColumns}
                matchedColumnOrder={matchedColumnOrder}
                onReorderMatchedColumns={onReorderMatchedColumns}
                skipDuplicateColumns={skipDuplicateColumns}
                onToggleExcludedColumn={onToggleExcludedColumn}
                onExcludeAllColumns={onExcludeAllColumns}
                onIncludeAllColumns={onIncludeAllColumns}
              />
            )}
          </div>
          <div className="main-column main-column-right">
            <TabBar activeTab={activeTab} onSelect={setActiveTab} />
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
                    onDirectionChange={setMergeDirection}
                    onKeepUnmatchedChange={setKeepUnmatched}
                    onRenameDuplicatesChange={setRenameDuplicates}
                    onSkipDuplicateColumnsChange={setSkipDuplicateColumns}
                    onJoinColumnsChange={setJoinColumns}
                  />
                )}
                {fileCount >= 2 && (
                  <MergeSettingsPanel
                    isNamingPreset={isNamingPreset}
                    presetName={presetName}
                    savedPresetName={savedPresetName}
                    onStartNaming={mergeActions.startNamingPreset}
                    onPresetNameChange={setPresetName}
                    onSave={mergeActions.submitPresetName}
                    onCancel={mergeActions.cancelNamingPreset}
                  />
                )}
                {fileCount >= 1 && (
                  <SaveAsPanel
                    format={format}
                    onFormatChange={setFormat}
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
      </div>
      {toastVisible && savedPath !== null && (
        <SavedToast key={savedPath} savedPath={savedPath} onRevealSavedFile={revealSavedFile} />
      )}
    </div>
  );
}
