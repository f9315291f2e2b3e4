import { test } from 'vitest';
import { launchChromium, APP_ORIGIN, passAuthority } from './browser';
test('debug', async () => {
  const browser = await launchChromium();
  const context = await browser.newContext();
  await context.route('https://localhost:7443/connect/**', async (route) => {
    const req = route.request();
    if (req.method() !== 'POST' || req.url().endsWith('/connect/token')) return route.fallback();
    const headers = { ...req.headers(), origin: 'https://localhost:7443' };
    const response = await route.fetch({ headers, maxRedirects: 0 });
    return route.fulfill({ response });
  });
  const page = await context.newPage();
  page.on('console', (m) => console.log('console', m.text()));
  page.on('pageerror', (e) => console.log('pageerror', e.message));
  page.on(
    'framenavigated',
    (f) => f === page.mainFrame() && console.log('nav', f.url().slice(0, 120)),
  );
  page.on('response', async (r) => {
    if (r.url().includes('/connect/token') || r.url().includes('/api/'))
      console.log('resp', r.status(), r.url(), (await r.text().catch(() => '')).slice(0, 300));
  });
  await page.goto(`${APP_ORIGIN}/`);
  await page.waitForURL((u) => u.href.startsWith('https://localhost:7443'));
  console.log(
    await passAuthority(
      page,
      { name: 'N', email: `x${Date.now()}@example.test`, password: 'password-123' },
      true,
    ),
  );
  await page.waitForTimeout(5000);
  console.log('URL', page.url(), (await page.locator('body').textContent())?.slice(0, 300));
  console.log(await page.evaluate(() => JSON.stringify(localStorage)));
  await browser.close();
});
