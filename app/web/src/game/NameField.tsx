import { useEffect, useRef, useState } from "preact/hooks";
import { MAX_NAME, nameProblem } from "./checks";

const SAVED_SHOWN_MS = 1_600;

interface NameFieldProps {
  value: string;
  placeholder: string;
  onSave: (text: string) => void;
  label?: string;
  max?: number;
  check?: (text: string) => string | null;
  wide?: boolean;
}

/**
 * A text field that checks and saves when the player leaves it (Enter leaves it too): the
 * in-game name by default, and the extra launch options with their own check.
 */
export function NameField({ value, placeholder, onSave, label = "In-game name", max = MAX_NAME, check = nameProblem, wide = false }: NameFieldProps) {
  const [text, setText] = useState(value);
  const [problem, setProblem] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => setText(value), [value]);
  useEffect(() => () => clearTimeout(timer.current), []);

  const commit = () => {
    const bad = check(text);
    setProblem(bad);
    if (bad) return;
    const trimmed = text.trim();
    setText(trimmed);
    if (trimmed !== value) {
      onSave(trimmed);
      setSaved(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setSaved(false), SAVED_SHOWN_MS);
    }
  };

  return (
    <div class={wide ? "nf wide" : "nf"}>
      <input
        class="nf-i"
        type="text"
        aria-label={label}
        value={text}
        placeholder={placeholder}
        maxLength={max}
        spellcheck={false}
        onInput={(e) => {
          setText((e.target as HTMLInputElement).value);
          setProblem(null);
        }}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === "Enter") (e.target as HTMLInputElement).blur();
        }}
      />
      {saved ? <span class="nf-ok">Saved</span> : null}
      {problem ? <div class="nf-err bad">{problem}</div> : null}
    </div>
  );
}
