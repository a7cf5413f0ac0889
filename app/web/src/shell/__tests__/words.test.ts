// Each system's page names a drive as that system's file manager does.
import { expect, test } from "vitest";
import * as linux from "../words_linux";
import * as windows from "../words_windows";

test.each([
  // GTK's file chooser and GNOME Files: the root file system is "Computer"; other mounts keep their path.
  { words: linux, mount: "/", name: "Computer", line: "Computer · 271 GB" },
  { words: linux, mount: "/mnt/games", name: "/mnt/games", line: "/mnt/games · 271 GB" },
  { words: linux, mount: "/home", name: "/home", line: "/home · 271 GB" },
  { words: linux, mount: "/run/media/player/Games SSD", name: "/run/media/player/Games SSD", line: "/run/media/player/Games SSD · 271 GB" },
  // Windows keeps its drive letters.
  { words: windows, mount: "C:", name: "C:", line: "Drive C: · 271 GB" },
  { words: windows, mount: "D:", name: "D:", line: "Drive D: · 271 GB" },
])("$mount: $line", ({ words, mount, name, line }) => {
  expect(words.driveName(mount)).toBe(name);
  expect(words.driveLine(words.driveName(mount), "271 GB")).toBe(line);
});
