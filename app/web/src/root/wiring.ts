// Module-wide values, made once when the interface module starts and before the first render,
// in this order: preview switches, preferences, featured offset, the reduced-effects class,
// the newest preferences, the root's hooks, the removed mods Steam hasn't taken back, and the
// stores (the list, then the join).
import { applyReducedEffects } from "../frame/scenes";
import { joinDeps } from "../join/deps";
import { JoinFlow } from "../join/flow";
import { firstScreenView, viewKeepsFirstScreen } from "../list/firstScreen";
import { ListStore } from "../list/store";
import { UnsubscribedMods } from "../mods/unsubscribed";
import { loadPrefs, type Prefs } from "../prefs/prefs";
import { readPreviewSwitches } from "../prefs/previewSwitches";

export const switches = readPreviewSwitches();
export const initialPrefs: Prefs = loadPrefs();

const FEATURED_ROTATIONS = 720;
/** Where the featured rotation starts; fixed in the preview so its pages look the same each time. */
export const featuredOffset = switches.site || switches.page ? 0 : Math.floor(Math.random() * FEATURED_ROTATIONS);

applyReducedEffects(initialPrefs.reduceEffects);

/** The root's newest record, for code that runs outside a render (timers, stores). */
export let currentPrefs: Prefs = initialPrefs;
export function setCurrentPrefs(prefs: Prefs): void {
  currentPrefs = prefs;
}

/** Replaced by every render of the root; do nothing before the first. */
export const hooks = {
  joined: (_key: string, _name: string): void => {},
  notify: (_text: string): void => {},
};

/**
 * The mods removed in this run and in earlier ones (the preference `removed`) that Steam hasn't
 * taken back: their folders may still be on disk, and no page counts them as the player's.
 */
export const unsubscribedMods = new UnsubscribedMods(initialPrefs.removed);
export const listStore = new ListStore(unsubscribedMods);
/**
 * Whether a start in this view keeps its table's first screen, and draws the kept one: past the
 * welcome, not a preview of the site or of an open drawer, in a view that keeps one.
 */
export const startKeepsFirstScreen = (p: Prefs): boolean =>
  p.welcomed && !switches.firstRun && !switches.site && switches.open === null && viewKeepsFirstScreen(p);
listStore.prefetch(switches.page === null && startKeepsFirstScreen(initialPrefs) ? firstScreenView(initialPrefs) : null);
export const joinFlow = new JoinFlow(joinDeps(listStore, () => currentPrefs, hooks));
