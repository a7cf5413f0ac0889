// The system's own parts as the Windows page's texts name them (words_linux.ts
// has the same names for the Linux page).

export const FILE_MANAGER = "Explorer";
export const SYSTEM_USER_NAME = "Windows user name";
