import type { ViewTab } from "../lib/types";
import "./TabBar.css";

interface TabBarProps {
  activeTab: ViewTab;
  onSelect: (tab: ViewTab) => void;
}

const TABS: { view: ViewTab; label: string }[] = [
  { view: "merge", label: "Merge" },
  { view: "apply", label: "Apply" },
];

export function TabBar({ activeTab, onSelect }: TabBarProps) {
  return (
    <div className="tab-bar" role="tablist">
      {TABS.map(({ view, label }) => (
        <button
          key={view}
          type="button"
          role="tab"
          aria-selected={activeTab === view}
          className={"tab-bar-tab" + (activeTab === view ? " is-active" : "")}
          onClick={() => onSelect(view)}
        >
          {label}
        </button>
      ))}
      <div className="tab-bar-spacer" />
    </div>
  );
}
