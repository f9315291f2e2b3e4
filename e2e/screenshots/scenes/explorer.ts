// The explorer (Recent and Files, the action menu, the folder picker, selection), search and
// the trash, in both layouts.
import type { Scene } from '../scene';

const settle = 700;

/** Waits for the explorer and its first notes. */
async function explorerReady(page: Parameters<Scene['setup']>[0]) {
  await page.waitFor(
    `[data-explorer="${page.layout}"] [data-row], [data-explorer="${page.layout}"] [data-card]`,
    15_000,
  );
}

async function openFiles(page: Parameters<Scene['setup']>[0]) {
  if (page.layout === 'desktop') await page.click('[data-rail-view="files"]');
  else await page.click('[data-explorer="narrow"] [role="group"] button:nth-of-type(2)');
  await page.waitFor('[data-row="folder"], [data-card="folder"]');
}

/** Opens the action menu of the first note: the popup in the desktop layout, the sheet in the narrow one. */
async function openNoteMenu(page: Parameters<Scene['setup']>[0]) {
  if (page.layout === 'desktop') {
    await page.run(`
      const row = document.querySelector('[data-explorer="desktop"] [data-row="note"]');
      row.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));
    `);
    await page.pause(200);
    await page.click('[data-explorer="desktop"] [data-row="note"] button[title="Actions"]');
  } else {
    await page.run(`
      document.querySelector('[data-card="note"]').dispatchEvent(
        new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    `);
  }
  await page.waitFor('[role="menu"] button, [role="dialog"] button');
}

/** Chooses Rename (0), Move (1) or Delete (2) in the open action menu. */
async function chooseAction(page: Parameters<Scene['setup']>[0], index: number) {
  await page.run(
    `[...document.querySelectorAll('[role="menu"] button, [role="dialog"] button')]
      .filter((b) => b.querySelector('svg'))[arguments[0]].click();`,
    index,
  );
}

export const scenes: Scene[] = [
  {
    name: 'recent',
    setup: async (page) => {
      await explorerReady(page);
      await page.pause(settle);
    },
  },
  {
    name: 'files-folder',
    setup: async (page) => {
      await explorerReady(page);
      await openFiles(page);
      await page.click(
        page.layout === 'desktop' ? '[data-row="folder"] button' : '[data-card="folder"]',
      );
      await page.pause(settle);
    },
  },
  {
    name: 'action-menu',
    setup: async (page) => {
      await explorerReady(page);
      await openNoteMenu(page);
      await page.pause(settle);
    },
  },
  {
    name: 'folder-picker',
    setup: async (page) => {
      await explorerReady(page);
      await openNoteMenu(page);
      await chooseAction(page, 1);
      await page.waitFor('[data-folder-picker]');
      await page.pause(settle);
    },
  },
  {
    name: 'selection',
    layouts: ['desktop'],
    setup: async (page) => {
      await explorerReady(page);
      await openFiles(page);
      await page.click('[data-files-header] [aria-haspopup="menu"]');
      await page.run(
        `document.querySelectorAll('[data-files-header] [role="menuitem"]')[1].click();`,
      );
      await page.click('[data-row="folder"] button');
      await page.pause(settle);
    },
  },
  {
    name: 'search',
    setup: async (page) => {
      await explorerReady(page);
      if (page.layout === 'desktop') {
        await page.click('[data-rail-view="search"]');
        await page.waitFor('[data-search-view] input');
        await page.fill('[data-search-view] input', 'launch');
      } else {
        await page.click('[data-explorer="narrow"] .ml-auto button');
        await page.waitFor('[data-explorer="narrow"] input[type="search"]');
        await page.fill('[data-explorer="narrow"] input[type="search"]', 'launch');
      }
      await page.pause(settle);
    },
  },
  {
    name: 'trash',
    setup: async (page) => {
      await explorerReady(page);
      if (page.layout === 'desktop') {
        // A throwaway note of its own goes to the trash, so the seeded notes other scenes show
        // stay where they are.
        await page.click('[data-rail] [aria-haspopup="menu"]');
        await page.click('[data-rail] ~ * [role="menuitem"], [role="menu"] [role="menuitem"]');
        await page.waitFor('#confirm-title');
        await page.fill('[role="dialog"] input', 'Old draft');
        await page.run(`[...document.querySelectorAll('[role="dialog"] button')].at(-1).click();`);
        await page.waitFor('[data-explorer="desktop"] [aria-current="true"]');
        await openNoteMenu(page);
        await chooseAction(page, 2);
        await page.waitFor('#confirm-title');
        await page.run(`[...document.querySelectorAll('[role="dialog"] button')].at(-1).click();`);
        await page.pause(400);
        await page.click('[data-rail-view="trash"]');
      } else {
        // The narrow layout reaches the trash through the settings panel.
        await page.click('[data-explorer="narrow"] .pointer-events-auto.size-11');
        await page.pause(500);
        await page.run(
          `
          const label = arguments[0];
          [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.includes(label)).click();
        `,
          page.locale === 'zh' ? '回收站' : 'Trash',
        );
      }
      await page.waitFor('[data-trash-list], [role="dialog"] h3, [data-trash-view]');
      await page.pause(settle);
    },
  },
];
