// How long the browser tests wait for anything before they call it a hang. A
// wait ends when what it waits for happens; a loaded machine may take many
// seconds for what takes a fraction of one alone.
export const HANG_MS = 120_000;
