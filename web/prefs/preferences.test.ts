import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Each case loads the modules afresh, as a new page would, over the storage it sets up.
async function freshPage(stored: Record<string, string> = {}) {
  localStorage.clear();
  for (const [key, text] of Object.entries(stored)) localStorage.setItem(key, text);
  vi.resetModules();
  const preferences = await import('./preferences');
  const effects = await import('./app-effects');
  const seed = await import('./profile-seed');
  return { ...preferences, ...effects, ...seed };
}

function otherWindowWrites(key: string | null, newValue: string | null) {
  window.dispatchEvent(new StorageEvent('storage', { key, newValue, storageArea: localStorage }));
}

function systemPrefers(dark: boolean) {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: dark && query === '(prefers-color-scheme: dark)',
  }));
}

beforeEach(() => systemPrefers(false));
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('reading stored preferences', () => {
  it.each([
    ['absent', undefined, 'light'],
    ['JSON text', '"dark"', 'dark'],
    ['a bare word written by hand', 'dark', 'light'],
    ['a value the preference does not have', '"blue"', 'light'],
  ])('a theme that is %s', async (_label, text, expected) => {
    const page = await freshPage(text === undefined ? {} : { 'korvonote.theme': text });
    expect(page.themePreference.get()).toBe(expected);
  });

  it.each([
    ['korvo:locale', '"fr"', 'en'],
    ['korvo:font', '"comic"', 'sans'],
    ['korvo:font', '"mono"', 'mono'],
    ['korvo:defaultNoteFormat', '"md"', 'md'],
    ['korvo:defaultNoteFormat', '"rtf"', 'txt'],
    ['korvonote.sidebarWidth', '512', 512],
    ['korvonote.sidebarWidth', '"wide"', 280],
    ['korvonote.editorSplit', '{', 0.5],
  ])('%s stored as %s reads %s', async (key, text, expected) => {
    const page = await freshPage({ [key]: text });
    const all = [
      page.localePreference,
      page.fontPreference,
      page.defaultNoteFormatPreference,
      page.sidebarWidthPreference,
      page.editorSplitPreference,
    ];
    expect(all.find((preference) => preference.key === key)?.get()).toBe(expected);
  });

  it('takes the dark theme when the system prefers it and nothing is stored', async () => {
    systemPrefers(true);
    const page = await freshPage();
    expect(page.themePreference.get()).toBe('dark');
  });

  it('writes the JSON text of the value', async () => {
    const page = await freshPage();
    page.localePreference.set('zh');
    page.sidebarWidthPreference.set(300);
    expect(localStorage.getItem('korvo:locale')).toBe('"zh"');
    expect(localStorage.getItem('korvonote.sidebarWidth')).toBe('300');
  });
});

describe('following other windows', () => {
  it('takes over a value, an unreadable value and a removal at once', async () => {
    const page = await freshPage({ 'korvo:font': '"serif"' });
    const seen: string[] = [];
    page.fontPreference.subscribe(() => seen.push(page.fontPreference.get()));
    otherWindowWrites('korvo:font', '"mono"');
    otherWindowWrites('korvo:locale', '"zh"');
    otherWindowWrites('korvo:font', 'serif');
    otherWindowWrites('korvo:font', '"serif"');
    otherWindowWrites('korvo:font', null);
    expect(seen).toEqual(['mono', 'sans', 'serif', 'sans']);
  });

  it('returns to the defaults when another window clears the storage', async () => {
    const page = await freshPage({ 'korvonote.theme': '"dark"', 'korvonote.editorSplit': '0.6' });
    expect([page.themePreference.get(), page.editorSplitPreference.get()]).toEqual(['dark', 0.6]);
    otherWindowWrites(null, null);
    expect([page.themePreference.get(), page.editorSplitPreference.get()]).toEqual(['light', 0.5]);
  });
});

describe('application effects', () => {
  it('starts in Chinese on a Chinese system with nothing stored', async () => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('zh-TW');
    const page = await freshPage();
    page.installAppEffects();
    expect(document.documentElement.lang).toBe('zh-CN');
    expect(document.title).toBe('柯沃笔记 · KorvoNote');
  });

  it('applies theme, language and note font, and follows their changes', async () => {
    const page = await freshPage({ 'korvonote.theme': '"dark"', 'korvo:locale': '"en"' });
    const stop = page.installAppEffects();
    const root = document.documentElement;
    expect([root.classList.contains('dark'), root.style.colorScheme]).toEqual([true, 'dark']);
    expect([root.lang, document.title]).toEqual(['en', 'KorvoNote · 柯沃笔记']);
    expect(root.dataset.noteFont).toBe('sans');

    page.themePreference.set('light');
    otherWindowWrites('korvo:locale', '"zh"');
    page.fontPreference.set('serif');
    expect([root.classList.contains('dark'), root.style.colorScheme]).toEqual([false, 'light']);
    expect([root.lang, document.title]).toEqual(['zh-CN', '柯沃笔记 · KorvoNote']);
    expect(root.dataset.noteFont).toBe('serif');
    stop();
  });
});

describe('profile seeding', () => {
  it.each([
    ['applies language and font', { locale: 'en', fontFamily: 'mono' }, ['en', 'mono']],
    ['ignores values it does not know', { locale: 'fr', fontFamily: 'cursive' }, ['zh', 'serif']],
    ['ignores a missing profile', null, ['zh', 'serif']],
  ])('%s', async (_label, profile, expected) => {
    const page = await freshPage({ 'korvo:locale': '"zh"', 'korvo:font': '"serif"' });
    page.seedPreferencesFromProfile(profile);
    expect([page.localePreference.get(), page.fontPreference.get()]).toEqual(expected);
  });

  it('keeps a later choice of this user until the account changes its own', async () => {
    const page = await freshPage();
    const profile = { id: 'u1', locale: 'en', fontFamily: 'mono' };
    page.seedPreferencesFromProfile(profile);
    page.localePreference.set('zh');
    page.fontPreference.set('serif');
    page.seedPreferencesFromProfile(profile);
    expect([page.localePreference.get(), page.fontPreference.get()]).toEqual(['zh', 'serif']);

    page.seedPreferencesFromProfile({ ...profile, locale: 'zh', fontFamily: 'sans' });
    expect([page.localePreference.get(), page.fontPreference.get()]).toEqual(['zh', 'sans']);
    page.seedPreferencesFromProfile({ id: 'u2', locale: 'en', fontFamily: 'sans' });
    expect(page.localePreference.get()).toBe('en');
  });
});
