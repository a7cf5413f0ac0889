// The modal question for a server's password. It checks what DayZ can take, offers to
// remember it, and hands it to the join; every way of closing cancels the join.
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { Icon } from "../frame/Icon";
import { useBackdropClose } from "../frame/backdrop";
import { useEscape } from "../frame/keys";
import { PW_NOT_SAVED } from "./flow";
import { passwordComplaint } from "./password";
import "../styles/join.css";

const MAX_TYPED = 256;
const LOCKED_NOTE = "This server is locked. The owner usually shares the password on their Discord.";

export interface PasswordPromptProps {
  name: string;
  note: string | null;
  /** Why the keyring refused the last password to remember: the switch starts off and says so. */
  unsaved: string | null;
  onJoin: (password: string, remember: boolean) => void;
  onCancel: () => void;
}

export function PasswordPrompt({ name, note, unsaved, onJoin, onCancel }: PasswordPromptProps) {
  const [text, setText] = useState("");
  const [shown, setShown] = useState(false);
  const [remember, setRemember] = useState(unsaved === null);
  const [complaint, setComplaint] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useLayoutEffect(() => field.current?.focus(), []);
  // The field's type follows the eye switch (the typings allow no text-or-password union).
  useLayoutEffect(() => {
    if (field.current) field.current.type = shown ? "text" : "password";
  }, [shown]);

  // Escape closes only the prompt: the drawer behind stays open.
  useEscape(onCancel);
  const backdrop = useBackdropClose(onCancel);

  const join = () => {
    const problem = passwordComplaint(text);
    if (problem) {
      setComplaint(problem);
      return;
    }
    onJoin(text, remember);
  };

  return (
    <div class="dlg-wrap pw-wrap" {...backdrop}>
      <div class="dlg pw glass" role="dialog" aria-modal="true" aria-label="Password needed">
        <header class="dlg-h">
          <span class="big dlg-t">
            <Icon name="lock" />
            Password needed
          </span>
          <button type="button" class="gbtn ico" title="Close" onClick={onCancel}>
            <Icon name="x" />
          </button>
        </header>
        <div class="pw-server">{name}</div>
        {note ? (
          <p class="pw-note warn" role="alert">
            <Icon name="alert" small />
            {note}
          </p>
        ) : (
          <p class="sub">{LOCKED_NOTE}</p>
        )}
        <form
          class="dlg-f pw-f"
          onSubmit={(e) => {
            e.preventDefault();
            join();
          }}
        >
          <div class="pw-field">
            <input
              ref={field}
              class="dlg-i pw-i"
              type="password"
              maxLength={MAX_TYPED}
              autoComplete="off"
              autoCapitalize="off"
              spellcheck={false}
              aria-label="Server password"
              value={text}
              onInput={(e) => {
                setText((e.target as HTMLInputElement).value);
                setComplaint(null);
              }}
            />
            <button
              type="button"
              class="gbtn ico pw-eye"
              title={shown ? "Hide password" : "Show password"}
              aria-pressed={shown}
              onClick={() => setShown(!shown)}
            >
              <Icon name="eye" />
            </button>
          </div>
          {complaint ? <div class="dlg-err bad">{complaint}</div> : null}
          <label class="pw-rem">
            <input type="checkbox" checked={remember} onChange={(e) => setRemember((e.target as HTMLInputElement).checked)} />
            Remember password
          </label>
          {unsaved === null ? (
            <div class="pw-safe sub">
              <Icon name="lock" small />
              Saved securely on this PC, only for this server
            </div>
          ) : (
            <div class="pw-safe warn">
              <Icon name="alert" small />
              {PW_NOT_SAVED + unsaved}
            </div>
          )}
          <div class="dlg-acts">
            <button type="button" class="btn" onClick={onCancel}>
              Cancel
            </button>
            <button type="submit" class="btn primary">
              <Icon name="play" />
              Join
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
