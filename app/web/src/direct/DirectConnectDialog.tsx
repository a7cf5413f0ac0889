// The Direct connect dialog: finds a server from a typed address (or a recent one) and hands
// the found key to the root. Only the dialog that is still open follows a search up: once it
// is closed, a late answer changes nothing here (the store keeps what the search found).
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { Icon } from "../frame/Icon";
import { useEscape } from "../frame/keys";
import { useBackdropClose } from "../frame/backdrop";
import "../styles/direct.css";

export const DIRECT_TITLE = "Direct connect";
export const DIRECT_HELP =
  "The server's IP address and port. The game port or the query port both work. If it has a password, you'll be asked next.";
export const DIRECT_EMPTY = "Type the server address first.";
export const DIRECT_ADD = "Add to My servers";
const MAX_TYPED = 100;

export interface DirectConnectProps {
  /** Texts that found servers before, newest first. */
  recent: string[];
  /** The server key for a typed text, or a failure carrying the text to show. */
  onFind: (text: string) => Promise<string>;
  onConnected: (key: string, typed: string, addToMyServers: boolean) => void;
  onCancel: () => void;
}

function failureText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function DirectConnectDialog({ recent, onFind, onConnected, onCancel }: DirectConnectProps) {
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [add, setAdd] = useState(false);
  const addNow = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  const open = useRef(true);
  const searching = useRef(false);

  // A layout effect's clean-up runs as the dialog goes, so no answer can slip in after it.
  useLayoutEffect(() => {
    input.current?.focus();
    return () => {
      open.current = false;
    };
  }, []);

  useEscape(onCancel);
  const backdrop = useBackdropClose(onCancel);

  const submit = (value: string) => {
    if (searching.current) return;
    const typed = value.trim();
    if (!typed) {
      setError(DIRECT_EMPTY);
      return;
    }
    searching.current = true;
    setBusy(true);
    setError(null);
    onFind(typed).then(
      (key) => {
        searching.current = false;
        if (!open.current) return;
        setBusy(false);
        onConnected(key, typed, addNow.current);
      },
      (e) => {
        searching.current = false;
        if (!open.current) return;
        setBusy(false);
        setError(failureText(e));
      },
    );
  };

  return (
    <div class="dlg-wrap" {...backdrop}>
      <div class="dlg dc glass" role="dialog" aria-modal="true" aria-label={DIRECT_TITLE}>
        <header class="dlg-h">
          <span class="big dlg-t">
            <Icon name="ext" />
            {DIRECT_TITLE}
          </span>
          <button type="button" class="gbtn ico" title="Close" onClick={onCancel}>
            <Icon name="x" />
          </button>
        </header>
        <p class="sub">{DIRECT_HELP}</p>
        <form
          class="dlg-f"
          onSubmit={(e) => {
            e.preventDefault();
            submit(text);
          }}
        >
          <input
            ref={input}
            class="dlg-i dc-i mono"
            type="text"
            maxLength={MAX_TYPED}
            autoComplete="off"
            spellcheck={false}
            placeholder="123.45.67.89:2302"
            aria-label="Server address"
            value={text}
            onInput={(e) => {
              setText((e.target as HTMLInputElement).value);
              setError(null);
            }}
          />
          {error ? (
            <div class="dlg-err bad" role="alert">
              {error}
            </div>
          ) : null}
          {recent.length ? (
            <div class="dc-recent">
              {recent.map((r) => (
                <button
                  type="button"
                  class="gbtn sm mono"
                  disabled={busy}
                  onClick={() => {
                    setText(r);
                    submit(r);
                  }}
                >
                  {r}
                </button>
              ))}
            </div>
          ) : null}
          <button
            type="button"
            class={add ? "dc-add on" : "dc-add"}
            role="checkbox"
            aria-checked={add}
            onClick={() => {
              addNow.current = !add;
              setAdd(!add);
            }}
          >
            <span class="dc-box">{add ? <Icon name="check" small /> : null}</span>
            {DIRECT_ADD}
          </button>
          <div class="dlg-acts">
            <button type="button" class="btn" onClick={onCancel}>
              Cancel
            </button>
            <button type="submit" class="btn primary" disabled={busy}>
              <Icon name={busy ? "spin" : "play"} />
              {busy ? "Looking…" : "Connect"}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
