// Sample join views for the browser preview's `join` switch, so every state of the drawer's
// join can be looked at without a game. Their content is made up.
import type { ServerRow } from "../list/formats";
import { initialJoinView, type JoinView } from "./flow";
import { downloadSummary } from "./progress";

const SAMPLE_MODS = [
  { id: 1559212036, name: "Community Framework", size: 6_200_000 },
  { id: 1564026768, name: "Code Lock", size: 2_100_000 },
  { id: 1590841260, name: "BuilderItems", size: 412_000_000 },
  { id: 1646187754, name: "Trader", size: 38_000_000 },
  { id: 1828439124, name: "VPPAdminTools", size: 17_000_000 },
  { id: 2116151222, name: "Dabs Framework", size: 9_400_000 },
  { id: 2545327648, name: "Survivor Animations", size: 890_000_000 },
  { id: 2663169692, name: "Expansion Core", size: 1_240_000_000 },
];

/** The sample view of one kind for a row; an unknown kind shows a failed subscription. */
export function sampleJoinView(kind: string, row: ServerRow): JoinView {
  const base: JoinView = { ...initialJoinView, key: row.key, name: row.name, mods: SAMPLE_MODS, version: "1.28", players: `${row.players}/${row.maxPlayers}` };
  switch (kind) {
    case "downloading": {
      const items = new Map([
        [SAMPLE_MODS[2].id, { id: SAMPLE_MODS[2].id, state: 5 }],
        [SAMPLE_MODS[6].id, { id: SAMPLE_MODS[6].id, state: 17, done: 312_000_000, total: 890_000_000 }],
      ]);
      const need = new Set(SAMPLE_MODS.slice(2).map((m) => m.id));
      return { ...base, phase: "downloading", summary: downloadSummary(SAMPLE_MODS, items, need), rate: 2_400_000, eta: 95 };
    }
    case "password":
      return { ...base, phase: "password", mods: [] };
    case "launching":
      return { ...base, phase: "launching" };
    case "queue":
      return { ...base, phase: "started", gameSeen: true, queue: 7, players: `${row.maxPlayers}/${row.maxPlayers}` };
    case "wrong":
      return { ...base, phase: "started", gameSeen: true, wrong: { to: "203.0.113.77:2602", name: "Ash Valley | Banov | Vanilla+" } };
    case "gone":
      return {
        ...base,
        phase: "error",
        error: {
          title: "Expansion Core is gone from Steam",
          lines: [
            "Expansion Core: removed from the Workshop or made private, so Steam can't download it.",
            "The server still lists it, so it may refuse players without it.",
          ],
          steps: ["Only the server's owner can fix this. You can still try: Join without it."],
          gone: [SAMPLE_MODS[7].id],
        },
      };
    case "test":
      return {
        ...base,
        phase: "started",
        dryRun: true,
        command: `steam -applaunch 221100 -nolauncher -name=Wanderer '-mod=!tarnwick\\@psbbpg;!tarnwick\\@pv6is0' '-password=********' -connect=${row.ip}:${row.gamePort}:${row.queryPort}`,
      };
    case "kicked":
      return {
        ...base,
        phase: "error",
        error: {
          title: "Kicked by BattlEye",
          lines: ["BattlEye removed you from the server.", "Restart DayZ through Steam so BattlEye starts cleanly.", "Join again."],
          left: { who: "player", code: "0x00040031", detail: "Client not responding" },
        },
      };
    default:
      return {
        ...base,
        phase: "error",
        error: { title: "Couldn't get the mods", lines: ["Steam couldn't subscribe to Code Lock (access denied). Restart Steam, then try again."] },
      };
  }
}
