// The Promote page in the browser preview, with the server list from the dev backend and the
// owner account simulated as the backend keeps it: sign in, pick two servers, get the code,
// wait for the claims, the overview, sign out. The page's clock is Playwright's.
import { afterAll, beforeAll, expect, test } from "vitest";
import { PREFS_KEY, useBrowser, type Session } from "./browser";
import { startDevBackend, type DevBackend } from "./devserver";

const browser = useBrowser();
let backend: DevBackend;

beforeAll(async () => {
  backend = await startDevBackend("--servers", "200");
});
afterAll(() => backend?.stop());

async function open(s: Session, base: string, query = "") {
  await s.page.clock.install();
  const prefs = { welcomed: true, backendUrl: base, filters: { sameVersion: false, showHidden: true } };
  await s.page.addInitScript(([key, stored]) => localStorage.setItem(key, stored), [PREFS_KEY, JSON.stringify(prefs)]);
  await s.page.goto(s.url(query));
  await s.page.locator(".tbody .tr").first().waitFor();
}

// The overview's heading, and only it: "Pick your servers" in the steps, which the page shows
// while it asks whether an owner is signed in, holds the same words.
const overview = (page: Session["page"]) => page.getByText("Your servers", { exact: true });

const shot = (s: Session, name: string) =>
  process.env.TARNWICK_E2E_SHOTS ? s.page.screenshot({ path: `${process.env.TARNWICK_E2E_SHOTS}/promote-${name}.png` }) : Promise.resolve();

test("the four views: sign in, pick two servers, their code until both are claimed, the overview", async () => {
  const s = browser();
  const { page } = s;
  await open(s, await backend.scenario("walk"));

  await page.locator(".side .pm-own", { hasText: "Promote your server" }).click();
  expect(await page.locator(".side .pm-own").getAttribute("aria-current")).toBe("page");
  const signIn = page.getByRole("button", { name: "Sign in with Steam" });
  await signIn.waitFor();
  await page.getByText("Steam's page opens in your browser. We never see your password.").waitFor();
  await shot(s, "1-signin");
  await signIn.click();
  await page.getByText("Finish signing in on Steam’s page in your browser.").waitFor();
  await page.clock.runFor(500);

  // Pick: the dev backend's servers, found by their address.
  const search = page.getByPlaceholder("Your server's name or IP");
  await search.waitFor();
  expect(await search.evaluate((el) => el === document.activeElement)).toBe(true);
  await search.fill("192.0.2.");
  const rows = page.locator(".pm-row");
  await rows.first().waitFor();
  const names = [await rows.nth(0).locator(".pm-rn").textContent(), await rows.nth(1).locator(".pm-rn").textContent()];
  await rows.nth(0).click();
  await rows.nth(1).click();
  await page.getByText("2 picked. One code works for all of them.").waitFor();
  await shot(s, "2-pick");
  await page.getByRole("button", { name: "Get the code" }).click();

  // Code steps until the simulated backend's clock claims both.
  await page.getByText("0 of 2 claimed").waitFor();
  expect(await page.locator(".pm-code-t").textContent()).toMatch(/^TWK-/);
  expect(await page.locator(".pm-eg").textContent()).toBe(`${names[0]} ${await page.locator(".pm-code-t").textContent()}`);
  await shot(s, "3-code");
  await page.clock.runFor(30_000);
  await page.getByText("All 2 servers are yours").waitFor();
  expect(await page.locator(".pm-batch li.claimed").count()).toBe(2);
  await page.getByRole("button", { name: "Open your servers" }).click();

  // The overview: both servers with their counts and a total.
  await overview(page).waitFor();
  expect(await page.locator(".pm-tbl tbody tr .pm-name").allTextContents()).toEqual(names);
  await page.getByText("All 2 servers").waitFor();
  await page.getByText("Last 7 days").waitFor();
  await shot(s, "4-overview");

  await page.locator(".pm-who .linkbtn", { hasText: "Sign out" }).click();
  await signIn.waitFor();
});

test("the Featured row's link shows the page; a signed-in owner with every server claimed opens on the overview", async () => {
  const s = browser();
  const { page } = s;
  await open(s, await backend.scenario("featured"), "?promo=owner");
  await page.getByText("Feature your server").click();
  await overview(page).waitFor();
  expect(await page.locator(".pm-tbl tbody tr").count()).toBe(4);
  await page.getByText("Claim another server").click();
  await page.getByPlaceholder("Your server's name or IP").waitFor();
  expect(await page.locator(".pm-row input:checked").count()).toBe(0);
});
