// The rich editor with a "txt" note holding headings, marks, lists, a checklist, a table,
// code and a resized uploaded image. The seeded account holds that note.
import { en } from '../../../web/prefs/catalogue/en';
import { zh } from '../../../web/prefs/catalogue/zh';
import { byLabel, type Scene } from '../scene';

export const EDITOR_TOUR_TITLE = 'Editor tour';

export function editorTour(imageUrl: string): string {
  return `# Editor tour

Text with **bold**, *italic*, ~~struck~~ and \`inline code\`, and a [link](https://example.com).

## Checklist

- [x] Pick the venue
- [ ] Send the invitations
  - [ ] Print the cards

1. Draft
2. Review

> A quote worth keeping.

| Item | Owner |
| --- | --- |
| Venue | Ana |
| Food | Li |

\`\`\`ts
const total = items.reduce((sum, item) => sum + item.price, 0);
\`\`\`

![Colour ramp](${imageUrl}#w=160)`;
}

export const scenes: Scene[] = [
  {
    name: 'rich-note',
    setup: async (page) => {
      await page.waitFor('[data-row="note"], [data-card="note"]', 15_000);
      await page.run(
        `const row = Array.from(document.querySelectorAll('[data-row="note"], [data-card="note"]'))
          .find((element) => element.textContent.includes(arguments[0]));
        (row.querySelector('button') ?? row).click();`,
        EDITOR_TOUR_TITLE,
      );
      // A note with text opens as a preview; the rich editor is its edit mode.
      const catalogue = page.locale === 'zh' ? zh : en;
      await page.click(byLabel(catalogue['editor.edit']));
      await page.waitFor('.note-editor-surface table', 20_000);
      await page.waitFor('.note-editor-surface .note-image img[src^="blob:"]', 20_000);
      // The tour is taller than the window and ends with the image: scrolled to show it whole
      // (the scroll stops at the end of the note), again if a late layout or focus moves it,
      // until it has stayed in view for half a second of frames. An image taller than the
      // window never fits: after five seconds of frames the shot is taken as it stands.
      await page.run(
        `const image = document.querySelector('.note-editor-surface .note-image img');
        return image.decode().then(() => new Promise((done) => {
          let steady = 0;
          let frames = 0;
          const step = () => {
            const box = image.getBoundingClientRect();
            if (box.top >= 0 && box.bottom <= innerHeight) steady += 1;
            else {
              steady = 0;
              image.scrollIntoView({ block: 'center' });
            }
            frames += 1;
            if (steady >= 30 || frames >= 300) done();
            else requestAnimationFrame(step);
          };
          step();
        }));`,
      );
      await page.pause(800);
    },
  },
];
