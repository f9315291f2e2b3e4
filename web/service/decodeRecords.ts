// Records the note service sends are checked here before anything stores them: one decoder per
// record type. A self-hosted or Direct service is trusted less than the public one, and a record
// of the wrong shape would otherwise sit in the local database as if it were a note. A decoder
// returns the record as received (further fields kept) or throws a MalformedRecordError.
import type { Note, Notebook, SyncResponse, Tag } from '../store/noteRecords';
import { ApiError } from './apiError';

export class MalformedRecordError extends Error {
  override readonly name = 'MalformedRecordError';

  constructor(record: string, field: string) {
    super(
      `The note service sent a malformed ${record}: "${field}" is missing or of the wrong type.`,
    );
  }
}

type Check = (value: unknown) => boolean;

const isString: Check = (value) => typeof value === 'string';
const isId: Check = (value) => typeof value === 'string' && value !== '';
const isBoolean: Check = (value) => typeof value === 'boolean';
const isStringOrNull: Check = (value) => value === null || typeof value === 'string';
const isFiniteNumber: Check = (value) => typeof value === 'number' && Number.isFinite(value);
const isFormat: Check = (value) => value === 'txt' || value === 'md';
const isStringList: Check = (value) => Array.isArray(value) && value.every(isString);

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function decoder<T>(record: string, fields: Record<string, Check>) {
  return (value: unknown): T => {
    if (!isObject(value)) throw new MalformedRecordError(record, 'id');
    for (const [field, check] of Object.entries(fields)) {
      if (!check(value[field])) throw new MalformedRecordError(record, field);
    }
    return value as T;
  };
}

export const decodeNote = decoder<Note>('note', {
  id: isId,
  notebookId: isStringOrNull,
  title: isString,
  titleManual: isBoolean,
  format: isFormat,
  contentMarkdown: isString,
  contentHtml: isStringOrNull,
  tagIds: isStringList,
  updatedAt: isString,
  isDeleted: isBoolean,
  commitId: isString,
});

export const decodeNotebook = decoder<Notebook>('notebook', {
  id: isId,
  name: isString,
  parentId: isStringOrNull,
  sortOrder: isFiniteNumber,
  updatedAt: isString,
  isDeleted: isBoolean,
});

export const decodeTag = decoder<Tag>('tag', { id: isId, name: isString });

const decodeSyncShape = decoder<Record<string, unknown[]> & { serverTime: string }>(
  'sync response',
  {
    notebooks: Array.isArray,
    tags: Array.isArray,
    notes: Array.isArray,
    serverTime: isString,
  },
);

/** The whole response or nothing: one bad record refuses all of it. */
export function decodeSyncResponse(value: unknown): SyncResponse {
  const shape = decodeSyncShape(value);
  return {
    ...shape,
    notebooks: (shape.notebooks ?? []).map(decodeNotebook),
    tags: (shape.tags ?? []).map(decodeTag),
    notes: (shape.notes ?? []).map(decodeNote),
    serverTime: shape.serverTime,
  };
}

/** Rethrows a failed note write; the note a 409 carries is checked first like any other. */
export function checkedConflict(error: unknown): never {
  if (error instanceof ApiError && error.conflict !== undefined) decodeNote(error.conflict);
  throw error;
}
