// What the note screen uses from the page: the image upload and the store of discarded texts,
// both bound to this page's service and local database.
import { ApiError } from '../../service/apiError';
import { noteApi } from '../../service/requests';
import { defaultIndexedDB } from '../../store/database';
import { createDiscardedTextStore } from '../../store/discardedTexts';
import { getLocalVault } from '../../store/localVault';
import { vault } from '../../store/vault';

export const discardedTexts = createDiscardedTextStore({
  databaseName: getLocalVault().then((vault) => vault.databaseName),
  indexedDB: defaultIndexedDB(),
});

/** Uploads one image; resolves with its address. */
export async function uploadImage(file: File): Promise<string> {
  return (await noteApi.uploadImage(file)).url;
}

/** The message a failed upload shows: the service's own, else the screen's fallback. */
export function uploadFailureMessage(error: unknown, fallback: string): string {
  return error instanceof ApiError && error.message !== '' ? error.message : fallback;
}

/** The newest text of the note waiting to be sent, or null when none waits. */
export async function pendingTextOf(noteId: string): Promise<string | null> {
  const entries = (await vault.listOutbox()).filter(
    (entry) =>
      entry.noteId === noteId && (entry.kind === 'note-edit' || entry.kind === 'note-create'),
  );
  const newest = entries.at(-1);
  return newest && 'contentMarkdown' in newest ? newest.contentMarkdown : null;
}
