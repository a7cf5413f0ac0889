// The frame's report wiring: the rail's link, and the dialog given the context of the moment on
// every render, so that it follows the interface while it stays open.
import { activate } from "../frame/keys";
import type { PageKey } from "../frame/SideRail";
import type { ListStore } from "../list/store";
import { reportContext, type JoinContextView } from "./context";
import { ReportDialog } from "./ReportDialog";

/** "Report a problem" at the foot of the side rail; acts on a click, Enter or Space. */
export function ReportLink({ onOpen }: { onOpen: () => void }) {
  return (
    <div class="promote" role="link" {...activate(onOpen)}>
      Report a problem
    </div>
  );
}

export interface FrameReportProps {
  page: PageKey;
  /** The server of the open drawer (null when it is closed or another page shows). */
  drawerKey: string | null;
  list: Pick<ListStore, "byKeyGet" | "isDirect">;
  /** The join flow's view; null until the frame has a join flow. */
  join?: JoinContextView | null;
  onClose: () => void;
}

export function FrameReport({ page, drawerKey, list, join = null, onClose }: FrameReportProps) {
  const listed = (key: string) => list.byKeyGet(key) !== undefined && !list.isDirect(key);
  return <ReportDialog context={reportContext({ page, drawerKey, listed, join })} onClose={onClose} />;
}
