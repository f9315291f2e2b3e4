// The settings panel, each of its selection sheets, and the data-management dialog.
import { byLabel, type Scene, type ScenePage } from '../scene';

const OPEN_LABEL = { en: 'Settings and account', zh: '设置与账户' };

async function openPanel(page: ScenePage): Promise<void> {
  await page.click(byLabel(OPEN_LABEL[page.locale]));
  await page.waitFor('[aria-labelledby="settings-title"]');
  await page.pause(400);
}

function sheet(name: string, wideOnly = false): Scene {
  return {
    name: `sheet-${name}`,
    ...(wideOnly ? { layouts: ['desktop' as const] } : {}),
    setup: async (page) => {
      await openPanel(page);
      await page.click(`[data-setting="${name}"]`);
      await page.waitFor('[role="radiogroup"]');
      // The service sheet settles once discovery has answered.
      await page.pause(name === 'service' ? 1500 : 500);
    },
  };
}

export const scenes: Scene[] = [
  { name: 'panel', setup: openPanel },
  sheet('format', true),
  sheet('service'),
  sheet('lang'),
  sheet('theme'),
  sheet('font', true),
  {
    name: 'data',
    setup: async (page) => {
      await openPanel(page);
      await page.click('[data-setting="data"]');
      await page.waitFor('[aria-labelledby="data-management-title"]');
      await page.pause(500);
    },
  },
];
