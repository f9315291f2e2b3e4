// Changes that end after the user left the note they belong to: they go into that note's
// stored content instead of the screen.
import type { QueryClient } from '@tanstack/react-query';
import type { SaveNoteInput } from '../../store/noteOperations';
import type { Note } from '../../store/noteRecords';
import { queryKeys } from '../../store/queryKeys';

/** Applies `change` to the cached content of a note that is not on screen, and saves it. */
export function changeNoteElsewhere(
  queryClient: QueryClient,
  save: (input: SaveNoteInput) => Promise<unknown>,
  noteId: string,
  change: (content: string) => string,
): Promise<unknown> | null {
  const cached = queryClient.getQueryData<Note | null>(queryKeys.note(noteId));
  if (!cached) return null;
  const contentMarkdown = change(cached.contentMarkdown);
  if (contentMarkdown === cached.contentMarkdown) return null;
  return save({ id: noteId, contentMarkdown, tagIds: cached.tagIds });
}
