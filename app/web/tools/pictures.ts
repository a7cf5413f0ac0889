// Build-time pictures: the country flags (from the flag-icons package, drawn into small PNGs:
// the web view makes a whole document of every SVG picture it shows, a cost each row's flag
// would add to the list's first frame) and the map scenes, which are drawn here as layered ridges under a sky
// so that no game art is shipped. Output goes to the public folder that Vite copies.
import { createRequire } from "node:module";
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import jpeg from "jpeg-js";
import { initWasm, Resvg } from "@resvg/resvg-wasm";
import { allCountryCodes, sceneAssets } from "../src/list/places.ts";

const require = createRequire(import.meta.url);
/** Bump when the output changes, so an old public folder is made again. */
const PICTURES_VERSION = "2";
const FLAG_PNG_WIDTH = 64;

export async function makePictures(publicDir: string): Promise<void> {
  const stamp = join(publicDir, ".pictures");
  if (existsSync(stamp) && readFileSync(stamp, "utf8") === PICTURES_VERSION) return;
  await makeFlags(join(publicDir, "flags"));
  makeScenes(join(publicDir, "scenes"));
  writeFileSync(stamp, PICTURES_VERSION);
}

/** The SVG renderer may be set up once per process (a dev server can build more than once). */
let wasmReady: Promise<void> | null = null;

async function makeFlags(dir: string): Promise<void> {
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  const pkg = join(require.resolve("flag-icons/package.json"), "..");
  wasmReady ??= initWasm(readFileSync(require.resolve("@resvg/resvg-wasm/index_bg.wasm")));
  await wasmReady;
  for (const code of allCountryCodes()) {
    const svg = join(pkg, "flags", "4x3", `${code}.svg`);
    const png = new Resvg(readFileSync(svg), { fitTo: { mode: "width", value: FLAG_PNG_WIDTH } }).render().asPng();
    writeFileSync(join(dir, `${code}.png`), png);
  }
  copyFileSync(join(pkg, "LICENSE"), join(dir, "LICENSE-flag-icons.txt"));
}

// ---- scenes ----

type Rgb = [number, number, number];

interface Palette {
  skyTop: Rgb;
  skyLow: Rgb;
  sun: Rgb;
  /** Ridge colours from the farthest to the nearest. */
  ridges: Rgb[];
  fog: Rgb;
  sunX: number;
  seed: number;
  rough: number;
}

const PALETTES: Record<string, Palette> = {
  chernarus: { skyTop: [28, 38, 52], skyLow: [196, 150, 98], sun: [255, 214, 150], ridges: [[92, 96, 90], [64, 74, 58], [44, 56, 38], [30, 40, 26], [18, 24, 16]], fog: [170, 140, 104], sunX: 0.72, seed: 11, rough: 0.8 },
  livonia: { skyTop: [30, 52, 70], skyLow: [150, 180, 170], sun: [240, 248, 220], ridges: [[98, 122, 118], [64, 96, 78], [42, 74, 52], [28, 54, 36], [16, 32, 22]], fog: [140, 168, 156], sunX: 0.3, seed: 23, rough: 0.6 },
  sakhal: { skyTop: [40, 58, 86], skyLow: [200, 214, 228], sun: [255, 250, 240], ridges: [[170, 186, 204], [132, 152, 176], [196, 208, 222], [92, 110, 134], [220, 228, 236]], fog: [196, 210, 226], sunX: 0.6, seed: 37, rough: 1.1 },
  namalsk: { skyTop: [22, 28, 40], skyLow: [108, 120, 140], sun: [210, 220, 236], ridges: [[84, 94, 110], [64, 72, 88], [48, 56, 70], [34, 40, 52], [20, 24, 32]], fog: [104, 116, 134], sunX: 0.4, seed: 41, rough: 0.9 },
  badlands: { skyTop: [58, 70, 96], skyLow: [230, 178, 112], sun: [255, 232, 180], ridges: [[190, 140, 96], [168, 112, 70], [140, 88, 52], [110, 66, 40], [72, 42, 26]], fog: [226, 180, 128], sunX: 0.8, seed: 53, rough: 0.7 },
  deadisle: { skyTop: [14, 22, 24], skyLow: [70, 92, 90], sun: [180, 210, 200], ridges: [[58, 76, 74], [44, 60, 58], [32, 46, 44], [22, 34, 32], [12, 20, 18]], fog: [74, 96, 92], sunX: 0.25, seed: 67, rough: 1.0 },
};

function hash(n: number, seed: number): number {
  let h = (n * 374761393 + seed * 668265263) | 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177);
  return ((h ^ (h >>> 16)) >>> 0) / 4294967296;
}

function noise1(x: number, seed: number): number {
  const i = Math.floor(x);
  const f = x - i;
  const t = f * f * (3 - 2 * f);
  return hash(i, seed) * (1 - t) + hash(i + 1, seed) * t;
}

function fbm(x: number, seed: number, rough: number): number {
  let sum = 0;
  let amp = 1;
  let norm = 0;
  for (let o = 0; o < 5; o++) {
    sum += noise1(x, seed + o * 101) * amp;
    norm += amp;
    amp *= 0.5 * rough;
    x *= 2.03;
  }
  return sum / norm;
}

const mix = (a: Rgb, b: Rgb, t: number): Rgb => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];

function drawScene(p: Palette, width: number, height: number): Buffer {
  const data = Buffer.alloc(width * height * 4);
  const layers = p.ridges.length;
  // Ridge heights per column, as fractions of the height (0 = top).
  const ridge = p.ridges.map((_, l) => {
    const base = 0.42 + l * 0.1;
    const amp = 0.16 + l * 0.03;
    const freq = 2.2 + l * 1.3;
    return Float32Array.from({ length: width }, (_, x) => base - amp * fbm((x / width) * freq + l * 7.3, p.seed + l, p.rough));
  });
  const sunY = 0.3;
  for (let y = 0; y < height; y++) {
    const fy = y / height;
    for (let x = 0; x < width; x++) {
      const fx = x / width;
      let c: Rgb | null = null;
      for (let l = layers - 1; l >= 0; l--) {
        if (fy >= ridge[l][x]) {
          // Nearer ridges are clearer; each fades into the fog towards its crest.
          const depth = 1 - l / layers;
          const crest = Math.min(1, (fy - ridge[l][x]) * 6);
          c = mix(p.ridges[l], p.fog, depth * 0.55 * (1 - crest * 0.6));
          break;
        }
      }
      if (!c) {
        c = mix(p.skyTop, p.skyLow, Math.pow(fy / 0.6, 1.4) > 1 ? 1 : Math.pow(fy / 0.6, 1.4));
        const d = Math.hypot((fx - p.sunX) * (width / height), fy - sunY);
        const glow = Math.max(0, 1 - d / 0.45) ** 2;
        c = mix(c, p.sun, d < 0.035 ? 0.95 : glow * 0.45);
      }
      const grain = (hash(x + y * width, p.seed) - 0.5) * 6;
      const i = (y * width + x) * 4;
      data[i] = Math.max(0, Math.min(255, c[0] + grain));
      data[i + 1] = Math.max(0, Math.min(255, c[1] + grain));
      data[i + 2] = Math.max(0, Math.min(255, c[2] + grain));
      data[i + 3] = 255;
    }
  }
  return data;
}

const SIZES: [string, number, number, number][] = [
  ["", 1280, 720, 70],
  ["-thumb", 320, 180, 74],
];

function makeScenes(dir: string): void {
  mkdirSync(dir, { recursive: true });
  for (const scene of sceneAssets) {
    for (const [suffix, width, height, quality] of SIZES) {
      const data = drawScene(PALETTES[scene], width, height);
      writeFileSync(join(dir, `${scene}${suffix}.jpg`), jpeg.encode({ data, width, height }, quality).data);
    }
  }
}
