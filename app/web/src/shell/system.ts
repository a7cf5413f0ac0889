// The system this page was built for, set when the page is built. The Linux build's page is a
// Linux page: its texts name the desktop's own parts (its file manager), never Windows ones.
declare const __TARGET_OS__: string;

export const onWindows = __TARGET_OS__ === "windows";

/** What shows folders, as a sentence names it: "Open the mod's folder in the file manager". */
export const FILE_MANAGER = onWindows ? "Explorer" : "the file manager";
