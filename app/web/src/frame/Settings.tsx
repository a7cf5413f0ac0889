import { activate } from "./keys";

export const settingsTabs = ["Game", "Appearance", "Launcher", "About"] as const;
export type SettingsTab = (typeof settingsTabs)[number];

export function SettingsTabs({ active, onTab }: { active: string; onTab: (tab: SettingsTab) => void }) {
  return (
    <div class="set-nav" role="tablist" aria-label="Settings">
      {settingsTabs.map((tab) => (
        <div key={tab} class={active === tab ? "set-i on" : "set-i"} role="tab" aria-selected={active === tab} {...activate(() => onTab(tab))}>
          {tab}
        </div>
      ))}
    </div>
  );
}

export function Switch({ on, title, onChange }: { on: boolean; title: string; onChange: (on: boolean) => void }) {
  return (
    <button type="button" class={on ? "tg on" : "tg"} role="switch" aria-checked={on} title={title} onClick={() => onChange(!on)}>
      <span class="tg-k" />
    </button>
  );
}

export function PlaceholderPanel({ title, line }: { title: string; line: string }) {
  return (
    <section class="list">
      <div class="sp glass">
        <header class="sp-h">
          <div class="big">{title}</div>
          <div class="sub">{line}</div>
        </header>
      </div>
    </section>
  );
}

export function AppearancePanel({ reduce, onChange }: { reduce: boolean; onChange: (on: boolean) => void }) {
  return (
    <section class="list">
      <div class="sp glass">
        <header class="sp-h">
          <div class="big">Appearance</div>
        </header>
        <div class="sp-b">
          <div class="sp-blk">
            <h3 class="sp-bh">Effects</h3>
            <div class="sp-row">
              <div class="sp-rt">
                <div class="sp-rn">Reduce effects</div>
                <div class="sp-rd">Turns off animations and the flicker. Smoother on older PCs.</div>
              </div>
              <Switch on={reduce} title="Reduce effects" onChange={onChange} />
            </div>
          </div>
        </div>
      </div>
    </section>
  );
}

export const GEOLOCATION_SITE = "https://db-ip.com";
export const ABOUT_TEXT =
  "Tarnwick is an independent launcher for DayZ. It is not made by or affiliated with Bohemia Interactive. " +
  `IP geolocation by DB-IP (${GEOLOCATION_SITE}, CC BY 4.0). Flags from flag-icons (MIT).`;
export const LATER_STEP = "Coming in a later step.";
