// The workspace frame: the title bar, the rail with its views and new-note menu, the list
// pane and the narrow layout.
import type { Scene } from '../scene';

export const scenes: Scene[] = [
  {
    name: 'workspace',
    setup: async (page) => {
      await page.waitFor(`[data-explorer="${page.layout}"] :is([data-row], [data-card])`, 30_000);
      await page.pause(800);
    },
  },
  {
    name: 'new-note-menu',
    layouts: ['desktop'],
    setup: async (page) => {
      await page.click('[aria-haspopup="menu"]');
      await page.waitFor('[role="menu"]');
      await page.pause(400);
    },
  },
  {
    name: 'files-view',
    layouts: ['desktop'],
    setup: async (page) => {
      await page.click('[data-rail-view="files"]');
      await page.waitFor('[data-explorer="desktop"] [data-row="folder"]', 30_000);
      await page.pause(800);
    },
  },
  {
    name: 'list-hidden',
    layouts: ['desktop'],
    setup: async (page) => {
      await page.click('[data-hide-list]');
      await page.pause(600);
    },
  },
];
