// Reads what the sync engine needs from a failed request: the request layer's ApiError
// carries the HTTP status and, on a 409 with the service's note, that note.
import { ApiError } from '../service/apiError';
import type { Note } from './noteRecords';

export interface ServiceRefusal {
  status: number;
  message: string;
  conflict?: Note;
}

/** The status and conflicting note of an ApiError; undefined for any other failure (network, refusal). */
export function serviceRefusal(error: unknown): ServiceRefusal | undefined {
  if (!(error instanceof ApiError)) return undefined;
  // The request layer sets `conflict` only for a 409 body with an id: the service's note.
  const { status, message } = error;
  return error.conflict
    ? { status, message, conflict: error.conflict as unknown as Note }
    : { status, message };
}
