import { UpdateCard } from "./UpdateCard";
import "./SettingsTab.css";

/** The settings view; the card starts afresh each time the view is shown. */
export function SettingsTab() {
  return (
    <div className="settings-tab">
      <UpdateCard />
    </div>
  );
}
