// The desktop's own parts as this page's texts name them; words_windows.ts
// holds the same for the Windows page, and the build takes the one for its system.

/** What shows folders, as a sentence names it: "Open the mod's folder in the file manager". */
export const FILE_MANAGER = "the file manager";
/** The account name a report leaves out: "Your user name, player name and Steam name…". */
export const SYSTEM_USER_NAME = "user name";

/**
 * A drive as the file manager names it, from where its file system is mounted. GTK's file chooser
 * and GNOME Files list the root file system as "Computer" (Other Locations, "On This Computer");
 * any other mount keeps its path.
 */
export const driveName = (mountPoint: string) => (mountPoint === "/" ? "Computer" : mountPoint);
/** The drive's line under the storage bar: "Computer · 271 GB". */
export const driveLine = (name: string, size: string) => `${name} · ${size}`;
/**
 * What the application answers when it finds no steam command to start Steam with, as the preview's
 * switch `steamfails` shows it. A copy, as the page is built without the program: the native test
 * of steam_command_missing (steam_call_test.cpp) holds it to the program's own text.
 */
export const STEAM_START_FAILED =
  "Tarnwick can't find the steam command to start Steam with. Install Steam from your distribution's packages (or make sure steam is on your PATH), then press Start Steam again.";
