import type { ComponentChildren } from "preact";
import { BrandMark } from "./BrandMark";
import { Icon } from "./Icon";
import { activate } from "./keys";

export type PageKey = "servers" | "mods" | "settings" | "promote";

export const railPages: [PageKey, string][] = [
  ["servers", "Servers"],
  ["mods", "Mods"],
  ["settings", "Settings"],
];

export function PlayerNameChip({ name, onClick }: { name: string; onClick: () => void }) {
  return (
    <button type="button" class="me" title="Your in-game name. Click to change it." onClick={onClick}>
      <span class="me-n">{name}</span>
    </button>
  );
}

interface SideRailProps {
  page: PageKey;
  onPage: (page: PageKey) => void;
  notes?: Partial<Record<PageKey, string>>;
  playerName: string;
  onNameChip: () => void;
  children?: ComponentChildren;
  foot?: ComponentChildren;
}

export function SideRail({ page, onPage, notes = {}, playerName, onNameChip, children, foot }: SideRailProps) {
  return (
    <aside class="side">
      <div class="rail-top">
        <BrandMark />
      </div>
      <nav class="bignav">
        {railPages.map(([key, label]) => (
          <div
            key={key}
            class={page === key ? "nav-i on" : "nav-i"}
            role="link"
            aria-current={page === key ? "page" : undefined}
            {...activate(() => onPage(key))}
          >
            <span class="nav-l" data-t={label}>
              {label}
            </span>
            {notes[key] ? <span class="nav-note">{notes[key]}</span> : null}
          </div>
        ))}
      </nav>
      {children}
      <div class="side-foot">
        <div
          class={page === "promote" ? "pm-own on" : "pm-own"}
          role="link"
          aria-current={page === "promote" ? "page" : undefined}
          {...activate(() => onPage("promote"))}
        >
          <Icon name="up" small />
          <span>Promote your server</span>
        </div>
        <PlayerNameChip name={playerName} onClick={onNameChip} />
        {foot}
      </div>
    </aside>
  );
}
