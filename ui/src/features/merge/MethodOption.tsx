import type { ReactNode } from "react";
import "./MethodOption.css";

interface MethodOptionProps {
  active: boolean;
  label: string;
  description: string;
  icon: ReactNode;
  onClick: () => void;
  /** Shown under the option while it is active. */
  children?: ReactNode;
}

export function MethodOption({ active, label, description, icon, onClick, children }: MethodOptionProps) {
  return (
    <div className={"method-option" + (active ? " is-active" : "")}>
      <button type="button" role="radio" aria-checked={active} className="method-option-row" onClick={onClick}>
        <span className="method-option-radio" aria-hidden="true" />
        <span className="method-option-icon" aria-hidden="true">
          {icon}
        </span>
        <span className="method-option-text">
          <span className="method-option-label">{label}</span>
          <span className="method-option-description">{description}</span>
        </span>
      </button>
      {active && children && <div className="method-option-content">{children}</div>}
    </div>
  );
}
