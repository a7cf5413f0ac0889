// The Promote page: sign in with Steam, pick your servers, put the code in their names,
// wait for the claims; afterwards the overview of your servers with their counts.
import type { ComponentChildren } from "preact";
import { useEffect, useRef } from "preact/hooks";
import { formatCount, open_link } from "../bridge";
import { Icon } from "../frame/Icon";
import { activate } from "../frame/keys";
import { CountryFlag } from "../list/ServerTableRow";
import "../styles/promote.css";
import { checkPageUrl, countryOf, displayName, joinLink, lifetimeText, MIN_QUERY, statsHeading } from "./logic";
import type { OwnerServer } from "./ownerState";
import type { PromoteStore } from "./store";
import { usePromote, type Promote, type PromoteInputs } from "./usePromote";

type StepState = "active" | "done" | "off";

const SAW_TIP = "Players who had the server on screen in the server list. Each player counts once a day.";
const JOINED_TIP = "Players who started DayZ on the server from Tarnwick. Each player counts once a day.";

function Step({ n, title, state, children }: { n: number; title: string; state: StepState; children?: ComponentChildren }) {
  return (
    <li class={`pm-step ${state}`}>
      <span class="pm-n" aria-hidden="true">
        {state === "done" ? <Icon name="check" small /> : n}
      </span>
      <div class="pm-sb">
        <div class="pm-st">{title}</div>
        {children}
      </div>
    </li>
  );
}

function SignedInLine({ store }: { store: PromoteStore }) {
  return (
    <div class="pm-who">
      <Icon name="steam" small />
      <span>Signed in</span>
      <span aria-hidden="true">·</span>
      <span class="linkbtn" role="link" {...activate(() => void store.signOut())}>
        Sign out
      </span>
    </div>
  );
}

function StepError({ text }: { text: string | null }) {
  return text ? (
    <p class="pm-err" role="alert">
      {text}
    </p>
  ) : null;
}

function CopyButton({ copied, label, title, onCopy }: { copied: boolean; label: string; title?: string; onCopy: () => void }) {
  return (
    <button type="button" class="btn pm-copy" title={title} onClick={onCopy}>
      {copied ? (
        <>
          <Icon name="check" small /> Copied
        </>
      ) : (
        label
      )}
    </button>
  );
}

function SearchField({ value, onChange }: { value: string; onChange: (text: string) => void }) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  return (
    <div class="pm-q">
      <Icon name="search" small />
      <input
        ref={input}
        type="search"
        aria-label="Search the server list"
        placeholder="Your server's name or IP"
        value={value}
        onInput={(e) => onChange(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            onChange("");
          }
        }}
      />
    </div>
  );
}

function PickStep({ p }: { p: Promote }) {
  const { state, store, search, rows } = p;
  if (!state.ownerDoc) return null;
  const query = state.searchText.trim();
  const n = state.picked.length;
  return (
    <>
      <SearchField value={state.searchText} onChange={(t) => store.setSearch(t)} />
      {rows.length ? (
        <ul class="pm-rows">
          {rows.map((r) => (
            <li key={r.key}>
              <label class="pm-row">
                <input
                  type="checkbox"
                  checked={state.picked.includes(r.key)}
                  onChange={(e) => {
                    store.toggle(r.key);
                    // A box the limit refused stays unticked even when nothing else changed.
                    e.currentTarget.checked = store.get().picked.includes(r.key);
                  }}
                />
                <CountryFlag cc={r.country} />
                <span class="pm-rn">{r.name}</span>
                <span class="pm-ra mono">{r.address}</span>
              </label>
            </li>
          ))}
        </ul>
      ) : null}
      {query.length >= MIN_QUERY && search.rows.length === 0 ? (
        <p class="pm-none">
          No server in the list has that name or IP. New server?{" "}
          <span class="linkbtn" role="link" {...activate(() => void open_link(checkPageUrl(query)).catch(() => {}))}>
            Check your server
          </span>{" "}
          and it's listed in about a minute.
        </p>
      ) : null}
      {search.more ? <p class="pm-more">Showing the first 50. Type more of the name to narrow it down.</p> : null}
      <div class="pm-go">
        <button type="button" class="btn primary" disabled={n === 0 || state.busy === "getting-code"} onClick={() => void store.getCode()}>
          Get the code
        </button>
        {n ? <span class="pm-count">{n} picked. One code works for all of them.</span> : null}
      </div>
      <StepError text={state.stepError} />
    </>
  );
}

// The contents of steps 2 to 4 in the code steps.
function codeSteps({ p, byKey }: { p: Promote; byKey: PromoteInputs["byKey"] }) {
  const { state, store, batch } = p;
  const doc = state.ownerDoc!;
  const code = doc.code ?? "";
  const n = batch.length;
  const c = batch.filter((s) => s.status === "claimed").length;
  const nameOf = (s: OwnerServer) => displayName(s.key, s, byKey);
  const checking = state.busy === "checking";
  return {
    two: (
      <p class="pm-line">
        {n} {n === 1 ? "server" : "servers"} <span aria-hidden="true">·</span>{" "}
        <span class="linkbtn" role="link" {...activate(() => store.change())}>
          Change
        </span>
      </p>
    ),
    three: (
      <>
        <div class="pm-code">
          <span class="pm-code-t mono">{code}</span>
          <CopyButton copied={state.copied === "code"} label="Copy" onCopy={() => store.copy(code, "code")} />
        </div>
        <p class="pm-line">
          Add it anywhere in each server name (<span class="mono">hostname</span> in serverDZ.cfg), e.g.
        </p>
        {n ? (
          <p class="pm-eg mono">
            {nameOf(batch[0])} <mark>{code}</mark>
          </p>
        ) : null}
      </>
    ),
    four: (
      <>
        {p.allClaimed ? (
          <div class="pm-status on">
            <b>{n === 1 ? "The server is yours" : `All ${n} servers are yours`}</b>
            <p>You can take the code out of the {n > 1 ? "names" : "name"} at the next restart.</p>
            <button type="button" class="btn primary" onClick={() => store.openServers()}>
              Open your servers
            </button>
          </div>
        ) : (
          <div class={c > 0 ? "pm-status on" : "pm-status"}>
            <b>
              {c} of {n} claimed
            </b>
            <p>
              Each server is claimed as soon as its name shows the code. Checked every {doc.checkSecs} s. The code works for{" "}
              {lifetimeText(doc.pendingSecs)}.
            </p>
            <button type="button" class="btn" disabled={checking} onClick={() => void store.checkNow()}>
              <Icon name="refresh" small class={checking ? "i-spin" : undefined} />
              Check now
            </button>
          </div>
        )}
        <ul class="pm-batch">
          {batch.map((s) => (
            <li key={s.key} class={s.status}>
              <Icon name={s.status === "claimed" ? "check" : "clock"} small />
              <span class="pm-bn">{nameOf(s)}</span>
              <span class="pm-bs">{s.status === "claimed" ? "Claimed" : "Waiting for the code"}</span>
            </li>
          ))}
        </ul>
        <StepError text={state.stepError} />
      </>
    ),
    c,
  };
}

function Steps({ p, byKey }: { p: Promote; byKey: PromoteInputs["byKey"] }) {
  const { state, store, view } = p;
  let one: ComponentChildren;
  let steps: [StepState, ComponentChildren][];
  if (view === "signin") {
    const signingIn = state.busy === "signing-in";
    one = (
      <>
        <button type="button" class="btn primary pm-steam" disabled={state.signedIn === "awaiting"} onClick={() => void store.signIn()}>
          <Icon name="steam" />
          Sign in with Steam
        </button>
        <p class="pm-hint">
          {signingIn ? (
            "Finish signing in on Steam’s page in your browser."
          ) : (
            <>
              Steam's page opens in your browser. We never see your password.
              <br />
              Players never see who owns a server.
            </>
          )}
        </p>
        <StepError text={state.stepError} />
      </>
    );
    steps = [["active", one], ["off", null], ["off", null], ["off", null]];
  } else if (view === "pick") {
    steps = [["done", <SignedInLine store={store} />], ["active", <PickStep p={p} />], ["off", null], ["off", null]];
  } else {
    const code = codeSteps({ p, byKey });
    steps = [
      ["done", <SignedInLine store={store} />],
      ["done", code.two],
      [code.c > 0 ? "done" : "active", code.three],
      [p.allClaimed ? "done" : "active", code.four],
    ];
  }
  const titles = ["Sign in with Steam", "Pick your servers", "Put the code in their names", "Restart them, then wait"];
  return (
    <section class="list">
      <div class="sp glass pm">
        <header class="sp-h">
          <div class="big">Promote your server</div>
          <div class="sub">Show the servers are yours. One code for all of them.</div>
        </header>
        <div class="sp-b">
          <ol class="pm-steps">
            {titles.map((title, i) => (
              <Step key={title} n={i + 1} title={title} state={steps[i][0]}>
                {steps[i][1]}
              </Step>
            ))}
          </ol>
        </div>
      </div>
    </section>
  );
}

function Overview({ p, byKey }: { p: Promote; byKey: PromoteInputs["byKey"] }) {
  const { state, store, claimed } = p;
  const heading = statsHeading(state.ownerDoc!, Math.floor(Date.now() / 1000));
  const total = (pick: (s: OwnerServer) => number) => claimed.reduce((sum, s) => sum + pick(s), 0);
  return (
    <section class="list">
      <div class="sp glass pm pm-ov">
        <header class="sp-h pm-ovh">
          <div class="big">Your servers</div>
          <SignedInLine store={store} />
        </header>
        <div class="sp-b">
          {heading ? (
            <div class="pm-sh">
              <span class="pm-sht">{heading.title}</span>
              {heading.note ? <span class="pm-shn">{heading.note}</span> : null}
            </div>
          ) : null}
          <table class="pm-tbl">
            <thead>
              <tr>
                <th class="pm-fl" />
                <th>Server</th>
                {heading ? (
                  <>
                    <th class="pm-num" title={SAW_TIP}>
                      Saw it in the list
                    </th>
                    <th class="pm-num" title={JOINED_TIP}>
                      Joined from Tarnwick
                    </th>
                  </>
                ) : null}
                <th />
              </tr>
            </thead>
            <tbody>
              {claimed.map((s) => (
                <tr key={s.key}>
                  <td class="pm-fl">
                    <CountryFlag cc={countryOf(s.key, s, byKey)} />
                  </td>
                  <td class="pm-name">{displayName(s.key, s, byKey)}</td>
                  {heading ? (
                    <>
                      <td class="pm-num mono">{s.stats ? formatCount(s.stats.saw) : ""}</td>
                      <td class="pm-num mono">{s.stats ? formatCount(s.stats.joined) : ""}</td>
                    </>
                  ) : null}
                  <td class="pm-act">
                    <CopyButton
                      copied={state.copied === s.key}
                      label="Copy link"
                      title={joinLink(s.key)}
                      onCopy={() => store.copy(joinLink(s.key), s.key)}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
            {heading && claimed.length > 1 ? (
              <tfoot>
                <tr>
                  <td class="pm-fl" />
                  <td>All {claimed.length} servers</td>
                  <td class="pm-num mono">{formatCount(total((s) => s.stats?.saw ?? 0))}</td>
                  <td class="pm-num mono">{formatCount(total((s) => s.stats?.joined ?? 0))}</td>
                  <td />
                </tr>
              </tfoot>
            ) : null}
          </table>
          <div class="pm-another linkbtn" role="link" {...activate(() => store.claimAnother())}>
            <Icon name="search" small />
            Claim another server
          </div>
          <StepError text={state.stepError} />
        </div>
      </div>
    </section>
  );
}

/** The page "promote"; the frame gives it the backend preference and the server list. */
export function PromotePage(props: PromoteInputs) {
  const p = usePromote(props);
  return p.view === "overview" ? <Overview p={p} byKey={props.byKey} /> : <Steps p={p} byKey={props.byKey} />;
}
