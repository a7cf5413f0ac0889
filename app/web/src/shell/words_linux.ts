// The desktop's own parts as this page's texts name them; words_windows.ts
// holds the same for the Windows page, and the build takes the one for its system.

/** What shows folders, as a sentence names it: "Open the mod's folder in the file manager". */
export const FILE_MANAGER = "the file manager";
/** The account name a report leaves out: "Your user name, player name and Steam name…". */
export const SYSTEM_USER_NAME = "user name";
