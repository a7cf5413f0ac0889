// The interface's only way to the application: command wrappers, event subscriptions,
// the log, and the helpers many views share.
export { inDesktopShell, bytesToText, delay, lazily } from "./core";
export { logLine, type LogLevel } from "./log";
export { workshopId, workshopPageUrl, profileImageUrl } from "./ids";
export { setSimulatedLive, isSimulatedLive, simulatedPing } from "./live";
export { formatCount, formatClock, formatAccel, formatAgo, formatSize } from "./format";
export { sampleWorkshopItems, hasSampleFeatured } from "./sample";
export * from "./commands";
export * from "./events";
export { CloseGameControl } from "./CloseGameControl";
export type * from "./types";
