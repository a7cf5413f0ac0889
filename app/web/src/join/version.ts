// Whether a server's DayZ version lets this player in: DayZ joins only when major and minor match.

export interface VersionGap {
  /** The server's major.minor. */
  server: string;
  /** The installed game's major.minor. */
  game: string;
  serverNewer: boolean;
}

const MAJOR_MINOR = /^(\d+)\.(\d+)/;

function majorMinor(text: string | null | undefined): { major: number; minor: number; text: string } | null {
  const m = MAJOR_MINOR.exec(text ?? "");
  if (!m) return null;
  const major = Number(m[1]);
  const minor = Number(m[2]);
  return { major, minor, text: `${major}.${minor}` };
}

/** "a.b" of a version text that starts so, else null. */
export function majorMinorText(text: string | null | undefined): string | null {
  return majorMinor(text)?.text ?? null;
}

/** The gap between a server's version and the game's, or null when they match or either is unknown. */
export function versionGap(server: string | null | undefined, game: string | null | undefined): VersionGap | null {
  const s = majorMinor(server);
  const g = majorMinor(game);
  if (!s || !g || (s.major === g.major && s.minor === g.minor)) return null;
  return {
    server: s.text,
    game: g.text,
    serverNewer: s.major > g.major || (s.major === g.major && s.minor > g.minor),
  };
}

export function versionGapText(gap: VersionGap): string {
  return `This server runs DayZ ${gap.server}; you have ${gap.game}.`;
}
