// The system's own parts as the Windows page's texts name them (words_linux.ts
// has the same names for the Linux page).

export const FILE_MANAGER = "Explorer";
export const SYSTEM_USER_NAME = "Windows user name";

/** A drive goes by its letter ("C:"), which is where its file system is mounted. */
export const driveName = (mountPoint: string) => mountPoint;
export const driveLine = (name: string, size: string) => `Drive ${name} · ${size}`;
export const STEAM_START_FAILED = "Windows couldn't start Steam. Open it from the Start menu.";
