// The system this page was built for, set when the page is built. The Linux build's page is a
// Linux page: its texts name the desktop's own parts (its file manager), never Windows ones.
declare const __TARGET_OS__: string;

export const onWindows = __TARGET_OS__ === "windows";

// The words that name the system's own parts come from the file for the system
// the page is built for (words_<system>.ts), so a page never carries another system's.
export { driveLine, driveName, FILE_MANAGER, STEAM_START_FAILED, SYSTEM_USER_NAME } from "#system-words";
