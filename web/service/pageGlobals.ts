// Page-wide values that the service-selection start-up publishes for code that cannot import
// the request layer directly (the media loader reads them).

export interface PublishedNoteRequestContext {
  base: string;
  token: string;
}

declare global {
  interface Window {
    /** Absolute URL of this page's note API base, with exactly one trailing "/". */
    __KORVO_API_ORIGIN__?: string;
    __KORVO_GET_NOTE_REQUEST_CONTEXT__?: () => Promise<PublishedNoteRequestContext>;
    __KORVO_NOTE_FETCH__?: (url: string, init?: RequestInit) => Promise<Response>;
  }
}
