import { Component, type ComponentChildren } from "preact";
import { drop_cache } from "../bridge";
import { BrandMark } from "./BrandMark";
import { Icon } from "./Icon";

export const RELOAD_NOTICE = "The saved list couldn't be shown. It was cleared — reload to fetch a fresh one.";

/**
 * A render failure most often comes from a saved list the views can't show, so the saved
 * snapshot is dropped and a reload starts from a fresh one.
 */
export class AppErrorBoundary extends Component<{ children?: ComponentChildren }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error("Tarnwick interface error", error);
    drop_cache("snapshot").catch(() => {});
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div class="app">
        <aside class="side">
          <div class="rail-top">
            <BrandMark />
          </div>
        </aside>
        <section class="list">
          <div class="lp glass stale">
            <div class="lp-s" role="status">
              <Icon name="spin" />
              <span>{RELOAD_NOTICE}</span>
              <button type="button" class="linkbtn" onClick={() => location.reload()}>
                Reload
              </button>
            </div>
          </div>
        </section>
      </div>
    );
  }
}
