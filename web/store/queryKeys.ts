// The query cache keys screens read through; invalidating a key covers every key it prefixes.

export const queryKeys = {
  notebooks: ['notebooks'] as const,
  notes: ['notes'] as const,
  allNotes: ['notes', 'all'] as const,
  notesOf: (notebookId: string | null) => ['notes', notebookId ?? 'all'] as const,
  notePrefix: ['note'] as const,
  note: (id: string | null | undefined) => ['note', id ?? 'none'] as const,
  versions: (id: string | null | undefined) => ['versions', id ?? 'none'] as const,
  tags: ['tags'] as const,
  trash: ['trash'] as const,
  /** Changes the service refused for good, waiting for the user's choice. */
  refused: ['refused'] as const,
};
