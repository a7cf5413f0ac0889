// What the frame tells a problem report about the moment: the page, the server whose drawer
// is open and the state of the join.
import type { PageKey } from "../frame/SideRail";

export interface ReportContext {
  page: PageKey;
  /** The key of the listed server whose drawer is open on the servers page, else null. */
  server: string | null;
  /** The join's phase, its error's title and its game's code; null when no join is under way. */
  join: string | null;
}

/** The fields of the join flow's view that a report reads. */
export interface JoinContextView {
  phase: string;
  error: { title: string; left?: { code: string | null } | null } | null;
}

/** "downloading", "error: {title}" or "error: {title} ({code})"; null while idle or without a join. */
export function joinContext(view: JoinContextView | null): string | null {
  if (!view || view.phase === "idle") return null;
  let text = view.phase;
  if (view.error) {
    text += `: ${view.error.title}`;
    const code = view.error.left?.code;
    if (code) text += ` (${code})`;
  }
  return text;
}

export interface ReportMoment {
  page: PageKey;
  /** The server of the open drawer, or null when the drawer is closed. */
  drawerKey: string | null;
  /** Whether a key belongs to a server of the list (not one found by its address). */
  listed: (key: string) => boolean;
  join: JoinContextView | null;
}

export function reportContext({ page, drawerKey, listed, join }: ReportMoment): ReportContext {
  const server = page === "servers" && drawerKey !== null && listed(drawerKey) ? drawerKey : null;
  return { page, server, join: joinContext(join) };
}
