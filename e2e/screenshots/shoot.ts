// Shoots every scene of one area in one target: each layout the scene and the target allow,
// light and dark, English and Chinese, each from a freshly loaded page.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Layout, Locale, Scene, ScenePage, Target, Theme } from './scene';

export const OUTPUT = resolve(import.meta.dirname, '../../build/screenshots');

export interface ShotTarget {
  name: Target;
  layouts: Layout[];
  /** Loads the app afresh at this layout's window size with this theme and language. */
  load(layout: Layout, theme: Theme, locale: Locale): Promise<ScenePage>;
  shoot(file: string): Promise<void>;
  close(): Promise<void>;
}

const THEMES: Theme[] = ['light', 'dark'];
const LOCALES: Locale[] = ['en', 'zh'];

/** Shoots what it can and returns what failed, one line per shot, so one bad scene spoils no other. */
export async function shootArea(
  target: ShotTarget,
  area: string,
  scenes: Scene[],
): Promise<string[]> {
  const folder = join(OUTPUT, target.name);
  mkdirSync(folder, { recursive: true });
  const failures: string[] = [];
  for (const scene of scenes) {
    const layouts = (scene.layouts ?? ['desktop', 'narrow']).filter((layout) =>
      target.layouts.includes(layout),
    );
    for (const layout of layouts)
      for (const theme of THEMES)
        for (const locale of LOCALES) {
          const name = `${area}-${scene.name}-${layout}-${theme}-${locale}`;
          // One more try: a load on a machine busy with other runs can miss a wait.
          let failure = '';
          for (let attempt = 0; attempt < 2; attempt += 1) {
            try {
              const page = await target.load(layout, theme, locale);
              await scene.setup(page);
              await target.shoot(join(folder, `${name}.png`));
              failure = '';
              break;
            } catch (error) {
              failure = `${target.name}/${name}: ${error instanceof Error ? error.message : String(error)}`;
            }
          }
          if (failure) failures.push(failure);
        }
  }
  return failures;
}
