// The endpoint catalogue: the only place where note-service and account-API paths and
// bodies are written. Identifiers go into paths as they stand. Fields left undefined are
// left out of a JSON body; fields given as null are sent as null.

import type { Tag } from '../store/noteRecords';
import type { NoteVersion } from '../store/ports';
import { ApiError, apiErrorFromResponse } from './apiError';
import { checkedConflict, decodeNote, decodeNotebook, decodeSyncResponse } from './decodeRecords';
import type { NoteFetch } from './noteFetch';
import type { JsonRequest } from './request';
import type { NoteRequestContext } from './requestContext';

/** Exports announced as larger than this are refused: a blob that size can fail in the page. */
export const MAX_BLOB_EXPORT_BYTES = 256 * 1024 * 1024;

export const EXPORT_FAILED = 'Export failed.';
export const EXPORT_NOT_STREAMABLE = 'Export response cannot be streamed.';
export const EXPORT_TOO_LARGE =
  'This export is too large for this browser. Use Edge or Chrome to save it directly.';
export const TOKEN_REJECTED = 'The selected Note service rejected this token.';
export const IMPORT_FAILED = 'Import failed.';
export const IMAGE_UPLOAD_FAILED = 'Image upload failed.';

export interface AccountProfile {
  id: string;
  email: string;
  displayName: string;
  avatarUrl?: string | null;
  emailVerified: boolean;
  locale: 'en' | 'zh';
  fontFamily: 'sans' | 'serif' | 'mono';
  /** A copy of `emailVerified`, added by `me`. */
  isVerified: boolean;
  [field: string]: unknown;
}

export interface UploadedImage {
  /** The image's address: absolute, or relative to the note API base. */
  url: string;
  [field: string]: unknown;
}

export interface NoteApiDeps {
  noteRequest: JsonRequest;
  accountRequest: JsonRequest;
  getNoteRequestContext: () => Promise<NoteRequestContext>;
  noteFetch: NoteFetch;
}

function bearer(context: NoteRequestContext): Record<string, string> {
  return context.token ? { Authorization: `Bearer ${context.token}` } : {};
}

function fileForm(file: Blob): FormData {
  const form = new FormData();
  form.append('file', file);
  return form;
}

export function createNoteApi(deps: NoteApiDeps) {
  const { noteRequest, accountRequest, getNoteRequestContext, noteFetch } = deps;

  async function authorizedFetch(path: string, init: RequestInit = {}): Promise<Response> {
    const context = await getNoteRequestContext();
    return noteFetch(context.base + path, { ...init, headers: bearer(context) });
  }

  async function exportBlob(path: string, limitBytes?: number): Promise<Blob> {
    const response = await authorizedFetch(path, { method: 'GET' });
    if (!response.ok) throw new ApiError(response.status, EXPORT_FAILED);
    const announced = Number(response.headers.get('Content-Length') ?? Number.NaN);
    if (limitBytes !== undefined && Number.isFinite(announced) && announced > limitBytes) {
      await response.body?.cancel();
      throw new ApiError(413, EXPORT_TOO_LARGE);
    }
    return response.blob();
  }

  async function postFile(path: string, file: Blob, fallback: string): Promise<unknown> {
    const response = await authorizedFetch(path, { method: 'POST', body: fileForm(file) });
    if (response.status === 401) throw new ApiError(401, TOKEN_REJECTED);
    if (!response.ok) throw await apiErrorFromResponse(response, fallback);
    return response.json();
  }

  return {
    deleteAppData: async (): Promise<void> => {
      await noteRequest('DELETE', '/account/data');
    },

    listNotebooks: () => noteRequest('GET', '/notebooks'),
    createNotebook: (name: string, parentId: string | null = null) =>
      noteRequest('POST', '/notebooks', { name, parentId }).then(decodeNotebook),
    updateNotebook: (id: string, name: string, sortOrder: number, parentId: string | null = null) =>
      noteRequest('PUT', `/notebooks/${id}`, { name, sortOrder, parentId }).then(decodeNotebook),
    deleteNotebook: (id: string) => noteRequest('DELETE', `/notebooks/${id}`),
    listNotes: (notebookId: string) => noteRequest('GET', `/notebooks/${notebookId}/notes`),
    listRootNotes: () => noteRequest('GET', '/notebooks/root/notes'),
    listAllNotes: () => noteRequest('GET', '/notebooks/all/notes'),

    getNote: (id: string, render = false) =>
      noteRequest('GET', `/notes/${id}${render ? '?render=true' : ''}`).then(decodeNote),
    createNote: (
      notebookId: string | null,
      title: string,
      contentMarkdown: string,
      format = 'txt',
      id?: string,
    ) =>
      noteRequest('POST', '/notes', {
        id,
        notebookId,
        title,
        contentMarkdown,
        format,
      }).then(decodeNote, checkedConflict),
    updateNote: (
      id: string,
      title: string,
      contentMarkdown: string,
      tagIds: string[],
      baseCommitId: string | undefined,
      titleManual: boolean,
    ) =>
      noteRequest('PUT', `/notes/${id}`, {
        title,
        contentMarkdown,
        tagIds,
        titleManual,
        baseCommitId,
      }).then(decodeNote, checkedConflict),
    renameNote: (id: string, title: string) =>
      noteRequest('PATCH', `/notes/${id}`, { title }).then(decodeNote),
    moveNote: (id: string, notebookId: string | null) =>
      noteRequest('PATCH', `/notes/${id}/notebook`, { notebookId }).then(decodeNote),
    updateNoteFormat: (id: string, format: string) =>
      noteRequest('PATCH', `/notes/${id}/format`, { format }).then(decodeNote),
    deleteNote: (id: string) => noteRequest('DELETE', `/notes/${id}`),
    listTrash: () => noteRequest('GET', '/notes/trash'),
    restoreNote: (id: string) => noteRequest('POST', `/notes/${id}/restore`).then(decodeNote),
    purgeNote: (id: string) => noteRequest('DELETE', `/notes/${id}/purge`),

    sync: (cursor?: string | null) =>
      noteRequest('GET', cursor ? `/sync?since=${encodeURIComponent(cursor)}` : '/sync').then(
        decodeSyncResponse,
      ),

    listVersions: (noteId: string) =>
      noteRequest('GET', `/notes/${noteId}/versions`) as Promise<NoteVersion[]>,
    getVersion: (noteId: string, versionId: string) =>
      noteRequest('GET', `/notes/${noteId}/versions/${versionId}`),
    restoreVersion: (noteId: string, versionId: string) =>
      noteRequest('POST', `/notes/${noteId}/versions/${versionId}/restore`).then(decodeNote),

    listTags: () => noteRequest('GET', '/tags'),
    createTag: (name: string) => noteRequest('POST', '/tags', { name }) as Promise<Tag>,
    deleteTag: (id: string) => noteRequest('DELETE', `/tags/${id}`),

    /** Streams the archive into `writable`; the pipe closes it when the archive ends. */
    exportVaultTo: async (writable: WritableStream<Uint8Array>, signal?: AbortSignal) => {
      const init: RequestInit = { method: 'GET' };
      if (signal) init.signal = signal;
      const response = await authorizedFetch('/export', init);
      if (!response.ok) throw new ApiError(response.status, EXPORT_FAILED);
      if (!response.body) throw new ApiError(500, EXPORT_NOT_STREAMABLE);
      await response.body.pipeTo(writable, signal ? { signal } : {});
    },
    exportVault: () => exportBlob('/export', MAX_BLOB_EXPORT_BYTES),
    exportNotebook: (id: string) => exportBlob(`/notebooks/${id}/export`),
    importVault: (file: Blob) => postFile('/import', file, IMPORT_FAILED),
    uploadImage: (file: Blob) =>
      postFile('/upload', file, IMAGE_UPLOAD_FAILED) as Promise<UploadedImage>,

    me: async (): Promise<AccountProfile> => {
      const profile = (await accountRequest('GET', '/profile')) as AccountProfile;
      return { ...profile, isVerified: profile.emailVerified };
    },
  };
}

export type NoteApi = ReturnType<typeof createNoteApi>;
