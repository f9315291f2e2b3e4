// The note screen in real Chromium over the page's real local database; only the sync
// engine's run and the image upload are stood in for.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { userEvent } from 'vitest/browser';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Note } from '../../store/noteRecords';
import { useUiFlags } from '../../prefs';
import { vault } from '../../store/vault';
import { ConfirmHost, ToastHost, useKitStore } from '../kit';
import { useUiStore } from '../uiStore';
import { WORKSPACE_DEFAULTS, useWorkspace } from '../workspaceStore';
import { NotePane } from './NotePane';

const uploads = vi.hoisted(() => [] as { name: string; settle: (url: string | null) => void }[]);
vi.mock('./pageServices', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./pageServices')>()),
  uploadImage: (file: File) =>
    new Promise<string>((resolve, reject) =>
      uploads.push({
        name: file.name,
        settle: (url) => (url === null ? reject(new Error('')) : resolve(url)),
      }),
    ),
}));
vi.mock('../../service/requests', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../service/requests')>();
  const restored = {
    id: 'n1',
    notebookId: null,
    title: 'Restored',
    titleManual: false,
    format: 'md',
    contentMarkdown: 'restored',
    contentHtml: null,
    tagIds: [],
    updatedAt: '2026-01-02T00:00:00.000Z',
    isDeleted: false,
    commitId: 'c0',
  };
  return {
    ...original,
    noteApi: {
      ...original.noteApi,
      listVersions: async () => [
        { id: 'v1', title: 'Restored', createdAt: '2026-01-01T00:00:00.000Z', length: 8 },
      ],
      restoreVersion: async () => restored,
    },
  };
});
vi.mock('../../store/sync', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../store/sync')>()),
  requestSync: vi.fn(async () => {}),
  clearConflict: vi.fn(),
}));

function note(fields: Partial<Note>): Note {
  return {
    id: 'n1',
    notebookId: null,
    title: 'First',
    titleManual: false,
    format: 'md',
    contentMarkdown: '# First',
    contentHtml: null,
    tagIds: [],
    updatedAt: '2026-01-01T00:00:00.000Z',
    isDeleted: false,
    commitId: 'c1',
    ...fields,
  };
}

async function open(notes: Note[], selected: string) {
  for (const each of notes) await vault.putNote(each);
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  useWorkspace.setState({ ...WORKSPACE_DEFAULTS, selectedNoteId: selected });
  render(
    <QueryClientProvider client={queryClient}>
      <NotePane />
      <ConfirmHost />
      <ToastHost />
    </QueryClientProvider>,
  );
  return queryClient;
}

/**
 * A pull as the sync engine lands it: in the database first, then in the query, so that a
 * read of the note still under way cannot bring back the older copy after it.
 */
async function pull(queryClient: QueryClient, pulled: Note) {
  await vault.putNote(pulled);
  act(() => queryClient.setQueryData(['note', pulled.id], pulled));
}

const textArea = () =>
  screen.findByRole<HTMLTextAreaElement>('textbox', { name: 'Markdown editor' });
const stored = async (id = 'n1') => (await vault.getNote(id))?.contentMarkdown;

beforeEach(async () => {
  localStorage.setItem('korvo:locale', '"en"');
  await vault.clearLocalData();
  uploads.length = 0;
  useUiStore.setState({ conflicts: [] });
  useKitStore.setState({ confirmRequest: null, toastMessage: null });
  useUiFlags.setState({ historyOpen: false });
});
afterEach(() => cleanup());

describe('the note screen', () => {
  it('opens a note with content in its preview and saves what is typed', async () => {
    await open([note({})], 'n1');
    await screen.findByRole('button', { name: 'Preview', pressed: true });
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    fireEvent.change(await textArea(), { target: { value: '# First\nmore' } });
    // The narrow test frame shows no save status; the database tells.
    await waitFor(async () => expect(await stored()).toBe('# First\nmore'), { timeout: 3000 });
  });

  it('pasted images finishing out of order land in their own places', async () => {
    await open([note({ contentMarkdown: '' })], 'n1');
    const area = await textArea();
    const files = [
      new File(['a'], 'one.png', { type: 'image/png' }),
      new File(['b'], 'two.png', { type: 'image/png' }),
    ];
    paste(area, files);
    await waitFor(() => expect(uploads).toHaveLength(2));
    expect(area.value).toMatch(
      /^!\[uploading one\.png…\]\(uploading:\w+\)\n\n!\[uploading two\.png…\]/,
    );
    act(() => uploads[1]?.settle('/img/2'));
    await waitFor(() => expect(area.value).toContain('![two](/img/2)'));
    act(() => uploads[0]?.settle('/img/1'));
    await waitFor(() => expect(area.value).toBe('![one](/img/1)\n\n![two](/img/2)'));
  });

  it('an upload of a note the user left lands at the end of that note', async () => {
    await open([note({ contentMarkdown: '' }), note({ id: 'n2', contentMarkdown: 'other' })], 'n1');
    const area = await textArea();
    fireEvent.change(area, { target: { value: 'text ' } });
    paste(area, [new File(['a'], 'late.png', { type: 'image/png' })]);
    await waitFor(() => expect(uploads).toHaveLength(1));
    act(() => useWorkspace.getState().set({ selectedNoteId: 'n2' }));
    await screen.findByRole('button', { name: 'Preview', pressed: true });
    act(() => uploads[0]?.settle('/img/late'));
    await waitFor(async () => expect(await stored()).toBe('text ![late](/img/late)'));
  });

  it('the desktop host’s close waits until the unsaved text is stored', async () => {
    await open([note({ contentMarkdown: '' })], 'n1');
    fireEvent.change(await textArea(), { target: { value: 'typed' } });
    const waits: Promise<unknown>[] = [];
    const waitUntil = (work: Promise<unknown>) => void waits.push(work);
    window.dispatchEvent(new CustomEvent('korvo:before-close', { detail: { waitUntil } }));
    expect(waits).toHaveLength(1);
    await Promise.all(waits);
    expect(await stored()).toBe('typed');
  });

  it('a pulled version shows in an unmodified note', async () => {
    const queryClient = await open([note({})], 'n1');
    await screen.findByRole('button', { name: 'Preview', pressed: true });
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    await textArea();
    await pull(queryClient, note({ contentMarkdown: 'pulled', commitId: 'c2' }));
    expect((await textArea()).value).toBe('pulled');
  });
});

describe('a rich text note', () => {
  // The editor loads on first use.
  const richSurface = () =>
    screen.findByRole('textbox', { name: 'Text editor' }, { timeout: 10_000 });

  it('keeps what is typed while the screen shows it, stores it when left, and shows a pull', async () => {
    const queryClient = await open(
      [
        note({ format: 'txt', contentMarkdown: '' }),
        note({ id: 'n2', format: 'txt', contentMarkdown: 'x' }),
      ],
      'n1',
    );
    (await richSurface()).focus();
    await userEvent.keyboard('typed');
    // The screen renders again (the view switches) while the text is not yet saved.
    act(() => useWorkspace.getState().set({ fullscreen: true }));
    await userEvent.keyboard(' more');
    await waitFor(async () => expect((await richSurface()).textContent).toBe('typed more'));
    act(() => useWorkspace.getState().set({ selectedNoteId: 'n2' }));
    await waitFor(async () => expect(await stored()).toBe('typed more'));
    act(() => useWorkspace.getState().set({ selectedNoteId: 'n1' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Edit' }));
    expect((await richSurface()).textContent).toBe('typed more');
    await pull(queryClient, note({ format: 'txt', contentMarkdown: 'pulled', commitId: 'c2' }));
    await waitFor(async () => expect((await richSurface()).textContent).toBe('pulled'));
  });

  it('bases a keystroke not yet written on the loaded revision when a pull comes before it', async () => {
    const queryClient = await open([note({ format: 'txt', contentMarkdown: 'x' })], 'n1');
    fireEvent.click(await screen.findByRole('button', { name: 'Edit' }));
    const surface = await richSurface();
    surface.focus();
    document.getSelection()?.selectAllChildren(surface);
    document.getSelection()?.collapseToEnd();
    // No frame is painted until the pull has landed, so the keystroke is not yet written.
    const frames = vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 0);
    document.execCommand('insertText', false, 'y');
    await act(async () => {
      queryClient.setQueryData(
        ['note', 'n1'],
        note({ format: 'txt', contentMarkdown: 'pulled', commitId: 'c2' }),
      );
      await new Promise((resolve) => setTimeout(resolve, 20));
    });
    frames.mockRestore();
    await waitFor(async () => expect(await stored()).toBe('xy'), { timeout: 3000 });
    expect(
      (await vault.listOutbox()).map((entry) => 'baseCommitId' in entry && entry.baseCommitId),
    ).toEqual(['c1']);
    expect((await richSurface()).textContent).toBe('xy');
  });
});

describe('version history', () => {
  it('a restored version replaces the text, and leaving does not write the previous text back', async () => {
    await open(
      [note({ contentMarkdown: 'current' }), note({ id: 'n2', contentMarkdown: 'x' })],
      'n1',
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Edit' }));
    fireEvent.change(await textArea(), { target: { value: 'current, unsaved' } });
    fireEvent.click(screen.getByRole('button', { name: 'Version history' }));
    const panel = await screen.findByRole('dialog', { name: 'Version history' });
    await screen.findByText('Restored');
    fireEvent.click(within(panel, 'Restore'));
    fireEvent.click(
      within(await screen.findByRole('dialog', { name: 'Restore this version?' }), 'Restore'),
    );
    await waitFor(async () => expect((await textArea()).value).toBe('restored'));
    act(() => useWorkspace.getState().set({ selectedNoteId: 'n2' }));
    await screen.findByRole('button', { name: 'Preview', pressed: true });
    await new Promise((done) => setTimeout(done, 300));
    expect(await stored()).toBe('restored');
    // No edit of n1 waits to be sent (a refetch may, the service being away here).
    const edits = (await vault.listOutbox()).filter(
      (entry) => entry.noteId === 'n1' && entry.kind !== 'note-refetch',
    );
    expect(edits).toEqual([]);
    // The replaced text can be brought back.
    act(() => useWorkspace.getState().set({ selectedNoteId: 'n1' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Version history' }));
    await screen.findByText('Your discarded text');
  });
});

describe('a conflict', () => {
  const server = note({ contentMarkdown: 'theirs', commitId: 'c9' });

  async function conflicted() {
    await open([note({ contentMarkdown: 'mine' })], 'n1');
    fireEvent.click(await screen.findByRole('button', { name: 'Edit' }));
    await textArea();
    act(() => useUiStore.getState().setPendingConflict({ id: 'n1', server }));
    return screen.findByRole('dialog', { name: 'Note changed elsewhere' });
  }

  it('Enter on the focused "keep mine" keeps the text on screen', async () => {
    const dialog = await conflicted();
    const keep = within(dialog, 'Keep my version');
    keep.focus();
    fireEvent.keyDown(window, { key: 'Enter' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(async () => expect(await stored()).toBe('mine'));
    expect((await textArea()).value).toBe('mine');
    expect(useUiStore.getState().conflicts).toEqual([]);
  });

  it('"use theirs" keeps the discarded text, restorable from the history', async () => {
    await conflicted();
    fireEvent.keyDown(window, { key: 'Enter' });
    await waitFor(async () => expect((await textArea()).value).toBe('theirs'));
    expect(await stored()).toBe('theirs');
    fireEvent.click(screen.getByRole('button', { name: 'Version history' }));
    await screen.findByText('Your discarded text');
    const panel = screen.getByRole('dialog', { name: 'Version history' });
    fireEvent.click(within(panel, 'Restore'));
    const confirmRestore = await screen.findByRole('dialog', { name: 'Restore this version?' });
    fireEvent.click(within(confirmRestore, 'Restore'));
    await waitFor(async () => expect((await textArea()).value).toBe('mine'));
    await waitFor(async () => expect(await stored()).toBe('mine'));
  });

  it('a second conflict waits for its own note', async () => {
    await conflicted();
    act(() => useUiStore.getState().setPendingConflict({ id: 'n2', server: note({ id: 'n2' }) }));
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(useUiStore.getState().conflicts.map((c) => c.id)).toEqual(['n2']));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

function paste(area: HTMLTextAreaElement, files: File[]): void {
  const clipboardData = new DataTransfer();
  for (const file of files) clipboardData.items.add(file);
  act(() => {
    area.dispatchEvent(
      new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }),
    );
  });
}

function within(container: HTMLElement, name: string): HTMLButtonElement {
  const found = [...container.querySelectorAll('button')].find(
    (button) => button.textContent === name || button.getAttribute('aria-label') === name,
  );
  if (!found) throw new Error(`no button ${name}`);
  return found;
}
