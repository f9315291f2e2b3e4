// A symmetric 5 x 5 identicon for users without a picture, derived from a seed such as the
// e-mail address (FNV-1a over UTF-16 code units).

const FNV_OFFSET = 2166136261;
const FNV_PRIME = 16777619;

export function avatarHash(seed: string): number {
  let h = FNV_OFFSET;
  for (let i = 0; i < seed.length; i += 1) {
    h = Math.imul(h ^ seed.charCodeAt(i), FNV_PRIME);
  }
  return h;
}

export function generatedAvatar(seed: string, size = 80): string {
  const h = avatarHash(seed);
  const hue = Math.abs(h) % 360;
  const foreground = `hsl(${hue} 62% 52%)`;
  const background = `hsl(${hue} 30% 94%)`;
  const cell = size / 5;
  const cells: string[] = [];
  const square = (column: number, row: number) =>
    `<rect x="${column * cell}" y="${row * cell}" width="${cell}" height="${cell}" fill="${foreground}"/>`;
  for (let column = 0; column < 3; column += 1) {
    for (let row = 0; row < 5; row += 1) {
      if (((h >> (5 * column + row)) & 1) === 0) continue;
      cells.push(square(column, row));
      if (column < 2) cells.push(square(4 - column, row));
    }
  }
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 ${size} ${size}">` +
    `<rect width="${size}" height="${size}" rx="${size * 0.22}" fill="${background}"/>` +
    `${cells.join('')}</svg>`;
  return `data:image/svg+xml;utf8,${encodeURIComponent(svg)}`;
}
