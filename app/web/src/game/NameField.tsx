import { useEffect, useRef, useState } from "preact/hooks";

const MAX_NAME = 32;
/** Characters DayZ's command line or profile folder can't take. */
const BAD_NAME = /[\u0000-\u001f\u007f"\\;/:*?<>|]/;
const SAVED_SHOWN_MS = 1_600;

export const NAME_TOO_LONG = "Keep it to 32 characters.";
export const NAME_BAD_CHARS = "Letters, numbers, spaces and - _ . [ ] ( ) only.";

/** The check of an in-game name: an error text, or null when the trimmed name may be saved. */
export function nameProblem(name: string, max = MAX_NAME): string | null {
  if (name.length > max) return NAME_TOO_LONG.replace("32", String(max));
  if (BAD_NAME.test(name)) return NAME_BAD_CHARS;
  return null;
}

interface NameFieldProps {
  value: string;
  placeholder: string;
  onSave: (name: string) => void;
  label?: string;
  max?: number;
}

/** The in-game name, checked and saved when the player leaves the field (Enter leaves it too). */
export function NameField({ value, placeholder, onSave, label = "In-game name", max = MAX_NAME }: NameFieldProps) {
  const [text, setText] = useState(value);
  const [problem, setProblem] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => setText(value), [value]);
  useEffect(() => () => clearTimeout(timer.current), []);

  const commit = () => {
    const trimmed = text.trim();
    const bad = nameProblem(trimmed, max);
    setProblem(bad);
    if (bad) return;
    setText(trimmed);
    if (trimmed !== value) {
      onSave(trimmed);
      setSaved(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setSaved(false), SAVED_SHOWN_MS);
    }
  };

  return (
    <div class="nf">
      <input
        class="nf-i"
        type="text"
        aria-label={label}
        value={text}
        placeholder={placeholder}
        spellcheck={false}
        onInput={(e) => setText((e.target as HTMLInputElement).value)}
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
