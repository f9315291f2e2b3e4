// The note screen: a Markdown note in the split view, a text note in the rich editor, the
// version history, and the narrow layout's editing view.
import type { Scene, ScenePage } from '../scene';

const settle = 700;

/** Opens a seeded note from the list by its title. */
async function openNote(page: ScenePage, title: string, id: string): Promise<void> {
  await page.waitFor('[data-row="note"], [data-card="note"]', 15_000);
  await page.run(
    `const rows = [...document.querySelectorAll('[data-row="note"] button, [data-card="note"]')];
     const row = rows.find((element) => element.textContent.includes(arguments[0]));
     if (!row) throw new Error('no row for ' + arguments[0]);
     row.click();`,
    title,
  );
  await page.waitFor(`[data-note-pane="${id}"]`);
}

export const scenes: Scene[] = [
  {
    name: 'markdown-split',
    layouts: ['desktop'],
    setup: async (page) => {
      await openNote(page, 'Welcome', page.seed.notes.welcome ?? '');
      await page.click('[data-note-pane] [data-view-mode="split"]');
      await page.pause(settle);
    },
  },
  {
    name: 'markdown-edit',
    layouts: ['narrow'],
    setup: async (page) => {
      await openNote(page, 'Welcome', page.seed.notes.welcome ?? '');
      await page.click('[data-note-pane] [data-view-mode="edit"]');
      await page.pause(settle);
    },
  },
  {
    name: 'text-editor',
    setup: async (page) => {
      await openNote(page, 'Weekly meeting', page.seed.notes.meeting ?? '');
      await page.click('[data-note-pane] [data-view-mode="edit"]');
      await page.pause(settle);
    },
  },
  {
    name: 'history',
    setup: async (page) => {
      await openNote(page, 'Welcome', page.seed.notes.welcome ?? '');
      await page.click('[data-note-pane] [data-note-action="history"]');
      await page.waitFor('[aria-labelledby="history-title"]');
      await page.pause(1_500);
    },
  },
];
