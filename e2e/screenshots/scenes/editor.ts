// The rich editor with a "txt" note holding headings, marks, lists, a checklist, a table,
// code and a resized uploaded image. The seeded account holds that note.
import type { Scene } from '../scene';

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
      try {
        await page.waitFor('.note-editor-surface', 20_000);
      } catch (error) {
        const seen = await page.run<string>(
          `return Array.from(document.querySelectorAll('[data-row="note"], [data-card="note"]')).map((e) => e.textContent.slice(0, 40)).join(' | ') + ' || ' + document.body.innerText.slice(0, 400);`,
        );
        throw new Error(`the editor did not open; on the page: ${seen}`, { cause: error });
      }
      await page.waitFor('.note-editor-surface .note-image img[src^="blob:"]', 20_000);
      await page.pause(800);
    },
  },
];
