import { render } from "preact";
import { useState } from "preact/hooks";
import { inShell, invoke } from "./shell/channel";

// Start-up marks for measurement runs; the interface's root takes this over.
function mark(name: string) {
  if (inShell) invoke("startup_mark", { name }).catch(() => {});
}
mark("js");

function App() {
  const [n, setN] = useState(0);
  return <button onClick={() => setN(n + 1)}>Tarnwick {n}</button>;
}

render(<App />, document.getElementById("app")!);
requestAnimationFrame(() => mark("paint"));
