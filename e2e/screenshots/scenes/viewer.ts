// The Markdown viewer: a note with math, a diagram, highlighted code, a table and an uploaded
// image, shown as the note screen's preview. The seeded account holds that note.
import { en } from '../../../web/prefs/catalogue/en';
import { zh } from '../../../web/prefs/catalogue/zh';
import { byLabel, type Scene } from '../scene';

export const MARKDOWN_TOUR_TITLE = 'Markdown tour';

export function markdownTour(imageUrl: string): string {
  return `# Markdown tour

Inline math such as $e^{i\\pi} + 1 = 0$ sits in the text; display math gets its own line:

$$
\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}
$$

\`\`\`mermaid
flowchart LR
  A[Draft] --> B{Review}
  B -->|ok| C[Publish]
  B -->|fix| A
\`\`\`

\`\`\`ts
// Orbit period in hours.
export function period(radiusKm: number): number {
  const mu = 398600.4418;
  return (2 * Math.PI * Math.sqrt(radiusKm ** 3 / mu)) / 3600;
}
\`\`\`

| Planet | Moons | Note |
| --- | ---: | --- |
| Earth | 1 | home |
| Mars | 2 | red |

![Colour ramp](${imageUrl}#w=240)

> Uploads show through the local image cache.
`;
}

/** A 96 × 48 colour ramp as an uncompressed BMP, an image the note service accepts. */
export function tourImage(): Buffer {
  const width = 96;
  const height = 48;
  const rowBytes = width * 3;
  const pixels = Buffer.alloc(rowBytes * height);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = y * rowBytes + x * 3;
      pixels[at] = 230; // blue
      pixels[at + 1] = Math.round(90 + (x / width) * 120); // green
      pixels[at + 2] = Math.round(40 + (y / height) * 160); // red
    }
  }
  const header = Buffer.alloc(54);
  header.write('BM', 0, 'ascii');
  header.writeUInt32LE(54 + pixels.length, 2);
  header.writeUInt32LE(54, 10);
  header.writeUInt32LE(40, 14);
  header.writeInt32LE(width, 18);
  header.writeInt32LE(height, 22);
  header.writeUInt16LE(1, 26);
  header.writeUInt16LE(24, 28);
  header.writeUInt32LE(pixels.length, 34);
  return Buffer.concat([header, pixels]);
}

export const scenes: Scene[] = [
  {
    name: 'markdown-preview',
    layouts: ['desktop'],
    setup: async (page) => {
      await page.waitFor('[data-row="note"]');
      await page.run(
        `const row = Array.from(document.querySelectorAll('[data-row="note"]'))
          .find((element) => element.textContent.includes(arguments[0]));
        (row.querySelector('button') ?? row).click();`,
        MARKDOWN_TOUR_TITLE,
      );
      const catalogue = page.locale === 'zh' ? zh : en;
      await page.click(byLabel(catalogue['editor.preview']));
      await page.waitFor('.markdown-body .katex-display', 20_000);
      await page.waitFor('.markdown-body .mermaid svg', 20_000);
      await page.waitFor('.markdown-body .hljs-keyword', 20_000);
      await page.waitFor('.markdown-body img[src^="blob:"]', 20_000);
      await page.pause(800);
    },
  },
];
