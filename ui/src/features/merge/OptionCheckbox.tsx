import "./OptionCheckbox.css";

interface OptionCheckboxProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  description: string;
}

export function OptionCheckbox({ checked, onChange, label, description }: OptionCheckboxProps) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={checked}
      className={"option-checkbox" + (checked ? " is-checked" : "")}
      onClick={() => onChange(!checked)}
    >
      <span className="option-checkbox-mark" aria-hidden="true">
        {checked && (
          <svg width="10" height="10" viewBox="0 0 10 10" fill="none" stroke="#fff" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round">
            <path d="M2 5.2 4.1 7.2 8 2.8" />
          </svg>
        )}
      </span>
      <span className="option-checkbox-text">
        <span className="option-checkbox-label">{label}</span>
        <span className="option-checkbox-description">{description}</span>
      </span>
    </button>
  );
}
