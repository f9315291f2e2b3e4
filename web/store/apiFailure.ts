// Reads what the sync engine needs from a failed request. The request layer's
// ApiError carries the HTTP status and, on a 409 with the service's note, that note.
import type { Note } from './noteRecords';

export interface ServiceRefusal {
  status: number;
  conflict?: Note;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

/** The status and conflicting note of an ApiError; undefined for any other failure (network, refusal). */
export function serviceRefusal(error: unknown): ServiceRefusal | undefined {
  if (!(error instanceof Error) || error.name !== 'ApiError' || !isRecord(error)) return undefined;
  const { status, conflict } = error as { status?: unknown; conflict?: unknown };
  if (typeof status !== 'number') return undefined;
  const hasNote = isRecord(conflict) && typeof conflict.id === 'string';
  return hasNote ? { status, conflict: conflict as unknown as Note } : { status };
}
