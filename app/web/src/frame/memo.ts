// A component that draws again only when one of its properties changes (compared one by one),
// without the compatibility layer, which would change how other inputs report their events.
import { Component, h, type ComponentType, type FunctionComponent } from "preact";

function sameProps(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  for (const k of keys) if (!Object.is(a[k], b[k])) return false;
  return true;
}

export function memo<P extends object>(draw: FunctionComponent<P>): ComponentType<P> {
  class Memo extends Component<P> {
    shouldComponentUpdate(next: P): boolean {
      return !sameProps(this.props as Record<string, unknown>, next as Record<string, unknown>);
    }
    render() {
      return h(draw, this.props);
    }
  }
  return Memo as unknown as ComponentType<P>;
}
