// What a scene is: a name and a function that puts a freshly loaded, signed-in page into the
// state to be shot. Every area of the app lists its scenes in one file under scenes/.
import type { Seed } from './seed';

export type Target = 'chromium' | 'host';
export type Layout = 'desktop' | 'narrow';
export type Theme = 'light' | 'dark';
export type Locale = 'en' | 'zh';

export const VIEWPORTS: Record<Layout, { width: number; height: number }> = {
  desktop: { width: 1280, height: 800 },
  narrow: { width: 390, height: 844 },
};

/** The page a scene drives; the same calls work in Chromium and in the desktop host. */
export interface ScenePage {
  target: Target;
  layout: Layout;
  theme: Theme;
  locale: Locale;
  /** The seeded account's folders and notes. */
  seed: Seed;
  /** Runs `script` as a function body in the page (`arguments` holds `args`); awaits a promise. */
  run<T>(script: string, ...args: unknown[]): Promise<T>;
  /** Clicks the first element matching a CSS selector, once it is there. */
  click(selector: string): Promise<void>;
  /** Types into an input or text area, as a user would (React sees the change). */
  fill(selector: string, text: string): Promise<void>;
  /** Waits until an element matching the selector is on the page. */
  waitFor(selector: string, timeoutMs?: number): Promise<void>;
  /** Lets animations and late paints settle. */
  pause(ms: number): Promise<void>;
}

export interface Scene {
  /** Part of the file name: lower case, digits and dashes. */
  name: string;
  /** The layouts it is shot in; both unless told. The host has no narrow layout. */
  layouts?: Layout[];
  setup(page: ScenePage): Promise<void>;
}

/** A CSS selector for an element by its exact accessible label (aria-label). */
export const byLabel = (label: string): string => `[aria-label=${JSON.stringify(label)}]`;
