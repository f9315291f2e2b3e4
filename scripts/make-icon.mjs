// Draws the product icon (web/public/icon.png): a brand-blue rounded square with a white note
// whose bottom-right corner is folded up. Shapes are signed distance fields, so every edge is
// anti-aliased without an image library. Run with `node scripts/make-icon.mjs`; the output is
// the same bytes every time. `node scripts/make-icon.mjs 48 out.png` draws it at another size
// (the installed icon theme's sizes).
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

// Shapes are drawn in a 128-unit square; PIXEL is how many units one output pixel spans.
const SIZE = 128;
const [sizeArgument, outputArgument] = process.argv.slice(2);
const PIXELS = sizeArgument === undefined ? SIZE : Number(sizeArgument);
if (!Number.isInteger(PIXELS) || PIXELS < 16 || PIXELS > 1024) {
  throw new Error(`icon size must be a whole number of pixels from 16 to 1024: ${sizeArgument}`);
}
const PIXEL = SIZE / PIXELS;
const OUTPUT = outputArgument ?? new URL('../web/public/icon.png', import.meta.url);

// Brand blues of web/assets/app.css.
const BRAND_400 = [0x51, 0x83, 0xec];
const BRAND_600 = [0x1f, 0x58, 0xcc];
const BRAND_700 = [0x16, 0x4c, 0xb0];
const WHITE = [0xff, 0xff, 0xff];
const FOLD = [0xdc, 0xe7, 0xfd];
const FOLD_DEEP = [0xb3, 0xc9, 0xf6];

// The note: a card whose bottom-right corner is cut along a diagonal and folded up over it.
const PAGE = { left: 32, top: 30, right: 96, bottom: 98, radius: 8 };
const FOLD_SIZE = 22;

// A heading and three lines of text, kept clear of the fold.
const heading = { width: 7, ink: BRAND_600, opacity: 1 };
const body = { width: 6, ink: BRAND_400, opacity: 0.75 };
const TEXT_LINES = [
  { from: [44, 45], to: [66, 45], ...heading },
  { from: [44, 59], to: [84, 59], ...body },
  { from: [44, 70], to: [84, 70], ...body },
  { from: [44, 81], to: [62, 81], ...body },
];

// --- distance fields: negative inside, in pixels

function roundedRect(x, y, { left, top, right, bottom, radius }) {
  const cx = (left + right) / 2;
  const cy = (top + bottom) / 2;
  const qx = Math.abs(x - cx) - ((right - left) / 2 - radius);
  const qy = Math.abs(y - cy) - ((bottom - top) / 2 - radius);
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - radius;
}

// Half-plane beyond the fold line, from (right - FOLD_SIZE, bottom) to (right, bottom - FOLD_SIZE).
function beyondFold(x, y) {
  return (x + y - (PAGE.right + PAGE.bottom - FOLD_SIZE)) / Math.SQRT2;
}

function segment(x, y, [ax, ay], [bx, by]) {
  const px = x - ax;
  const py = y - ay;
  const dx = bx - ax;
  const dy = by - ay;
  const t = Math.min(Math.max((px * dx + py * dy) / (dx * dx + dy * dy), 0), 1);
  return Math.hypot(px - dx * t, py - dy * t);
}

// Convex triangle with corners in clockwise screen order.
function triangle(x, y, corners) {
  let distance = Infinity;
  let inside = true;
  for (let i = 0; i < 3; i++) {
    const a = corners[i];
    const b = corners[(i + 1) % 3];
    distance = Math.min(distance, segment(x, y, a, b));
    if ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) < 0) inside = false;
  }
  return inside ? -distance : distance;
}

function capsule(x, y, from, to, width) {
  return segment(x, y, from, to) - width / 2;
}

// --- painting

// Edges spread over one output pixel; shadows give their softness in units.
const coverage = (distance, softness = PIXEL) =>
  Math.min(Math.max(0.5 - distance / softness, 0), 1);

function mix(a, b, t) {
  return a.map((value, i) => value + (b[i] - value) * t);
}

// Straight-alpha layers composited with "over" into premultiplied pixels.
function paint(x, y) {
  let color = [0, 0, 0];
  let alpha = 0;
  const over = (rgb, a) => {
    color = color.map((value, i) => rgb[i] * a + value * (1 - a));
    alpha = a + alpha * (1 - a);
  };

  const tile = coverage(
    roundedRect(x, y, { left: 0, top: 0, right: SIZE, bottom: SIZE, radius: 28 }),
  );
  if (tile === 0) return [0, 0, 0, 0];
  // Lit from the top left: the lighter blue at that corner, the deeper one at the opposite.
  over(mix(BRAND_400, BRAND_600, Math.min(Math.max((x + y) / (2 * SIZE), 0), 1)), tile);

  const sheet = (dx, dy) => Math.max(roundedRect(x - dx, y - dy, PAGE), beyondFold(x - dx, y - dy));
  over(BRAND_700, 0.28 * tile * coverage(sheet(0, 4) + 1, 8));
  over(WHITE, coverage(sheet(0, 0)));

  const foldStart = [PAGE.right - FOLD_SIZE, PAGE.bottom];
  const foldEnd = [PAGE.right, PAGE.bottom - FOLD_SIZE];
  const flap = [foldStart, [PAGE.right - FOLD_SIZE, PAGE.bottom - FOLD_SIZE], foldEnd];
  // The raised flap throws a soft shadow past the cut edge.
  over(BRAND_700, 0.22 * coverage(triangle(x - 1.5, y - 2, flap) + 1.5, 4));
  // The flap catches the light along the crease and falls into shade towards its tip.
  const fromCrease = (x + y - (PAGE.right + PAGE.bottom - 2 * FOLD_SIZE)) / FOLD_SIZE;
  over(mix(FOLD_DEEP, FOLD, Math.min(Math.max(fromCrease, 0), 1)), coverage(triangle(x, y, flap)));

  for (const { from, to, width, ink, opacity } of TEXT_LINES) {
    over(ink, opacity * coverage(capsule(x, y, from, to, width)));
  }
  return [...color, alpha];
}

function rasterise() {
  const rgba = Buffer.alloc(PIXELS * PIXELS * 4);
  for (let py = 0; py < PIXELS; py++) {
    for (let px = 0; px < PIXELS; px++) {
      // Sampled at the pixel centre; the distance fields already spread each edge over a pixel.
      const [r, g, b, alpha] = paint((px + 0.5) * PIXEL, (py + 0.5) * PIXEL);
      const offset = (py * PIXELS + px) * 4;
      const straight = [r, g, b].map((value) => (alpha === 0 ? 0 : Math.round(value / alpha)));
      rgba.set([...straight, Math.round(alpha * 255)], offset);
    }
  }
  return rgba;
}

// --- PNG encoding: 8-bit RGBA, no interlace, filter "none" on every row

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const typed = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

function encodePng(rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(PIXELS, 0);
  header.writeUInt32BE(PIXELS, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc(PIXELS * (PIXELS * 4 + 1));
  for (let y = 0; y < PIXELS; y++) {
    rgba.copy(rows, y * (PIXELS * 4 + 1) + 1, y * PIXELS * 4, (y + 1) * PIXELS * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

writeFileSync(OUTPUT, encodePng(rasterise()));
