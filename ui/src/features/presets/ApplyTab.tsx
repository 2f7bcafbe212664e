import { useState } from "react";
import type { Preset } from "../../lib/types";
import { PresetCard } from "./PresetCard";
import "./ApplyTab.css";

interface ApplyTabProps {
  presets: readonly Preset[];
  onApply: (preset: Preset) => Promise<string | null>;
  onEdit: (preset: Preset) => string | null;
  onDelete: (name: string) => void;
}

/** The saved settings; which card is open and the cards' messages last only while the view is shown. */
export function ApplyTab({ presets, onApply, onEdit, onDelete }: ApplyTabProps) {
  const [openName, setOpenName] = useState<string | null>(null);
  const [applyingName, setApplyingName] = useState<string | null>(null);
  const [messages, setMessages] = useState<Record<string, string>>({});

  const setMessage = (name: string, message: string | null) =>
    setMessages((current) => {
      const next = { ...current };
      if (message === null) delete next[name];
      else next[name] = message;
      return next;
    });

  if (presets.length === 0) {
    return (
      <div className="apply-tab-empty">
        <div className="apply-tab-empty-title">No saved settings yet.</div>
        <div className="apply-tab-empty-hint">
          Go to the Merge tab and click "Save settings" to save a configuration.
        </div>
      </div>
    );
  }

  return (
    <div className="apply-tab">
      {presets.map((preset) => (
        <PresetCard
          key={preset.name}
          preset={preset}
          open={openName === preset.name}
          applying={applyingName === preset.name}
          message={messages[preset.name] ?? null}
          onToggle={() => setOpenName((current) => (current === preset.name ? null : preset.name))}
          onEdit={() => {
            setMessage(preset.name, null);
            setMessage(preset.name, onEdit(preset));
          }}
          onApply={async () => {
            setApplyingName(preset.name);
            setMessage(preset.name, null);
            const answer = await onApply(preset);
            setApplyingName((current) => (current === preset.name ? null : current));
            setMessage(preset.name, answer);
          }}
          onDelete={() => onDelete(preset.name)}
        />
      ))}
    </div>
  );
}
