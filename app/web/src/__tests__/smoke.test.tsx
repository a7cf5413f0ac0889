import { render, fireEvent } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { expect, test } from "vitest";

function Counter() {
  const [n, setN] = useState(0);
  return <button onClick={() => setN(n + 1)}>{n}</button>;
}

test("renders and updates", async () => {
  const r = render(<Counter />);
  fireEvent.click(r.getByRole("button"));
  expect((await r.findByRole("button")).textContent).toBe("1");
});
