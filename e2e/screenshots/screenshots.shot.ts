// `make screenshots`: every scene of every file under scenes/, from Chromium and from the real
// host, into build/screenshots/<target>/. Run under scripts/with-services.sh (the Makefile does).
import { readdirSync } from 'node:fs';
import { basename, join } from 'node:path';
import { afterAll, beforeAll, describe, test } from 'vitest';
import { openChromium } from './chromiumTarget';
import { openHost } from './hostTarget';
import type { Scene } from './scene';
import { seedAccount, type Seed } from './seed';
import { shootArea, type ShotTarget } from './shoot';

const sceneFolder = join(import.meta.dirname, 'scenes');
const areas: [string, Scene[]][] = [];
for (const file of readdirSync(sceneFolder)
  .filter((name) => name.endsWith('.ts'))
  .sort()) {
  const module = (await import(join(sceneFolder, file))) as { scenes: Scene[] };
  areas.push([basename(file, '.ts'), module.scenes]);
}

let seed: Promise<Seed> | undefined;
const seeded = () => (seed ??= seedAccount());

describe.each([
  ['chromium', openChromium],
  ['host', openHost],
] as const)('%s', (_, open) => {
  let target: ShotTarget | undefined;
  beforeAll(async () => {
    target = await open(await seeded());
  });
  afterAll(async () => {
    await target?.close();
  });

  test.each(areas)('%s', async (area, scenes) => {
    if (!target) throw new Error('the target did not open');
    const failures = await shootArea(target, area, scenes);
    if (failures.length > 0) throw new Error(`shots that failed:\n${failures.join('\n')}`);
  });
});
