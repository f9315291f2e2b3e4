// Export of the whole collection as one ZIP archive produced by the note service. Where the
// platform offers a save-file picker the archive streams straight into the chosen file;
// otherwise it is fetched whole (refused above the blob limit) and handed to a download link.

export const ZIP_MIME = 'application/zip';

const pad = (value: number, width: number) => String(value).padStart(width, '0');

/** "korvonote-" and the local date, e.g. korvonote-2026-03-09.zip. */
export function exportFileName(date: Date = new Date()): string {
  return `korvonote-${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}.zip`;
}

interface SaveFileHandle {
  createWritable(): Promise<WritableStream<Uint8Array>>;
}

export type SaveFilePicker = (options: {
  suggestedName: string;
  types: { description: string; accept: Record<string, string[]> }[];
}) => Promise<SaveFileHandle>;

export interface ExportEnv {
  /** The platform's save-file picker, when it has one. */
  picker: SaveFilePicker | undefined;
  exportVaultTo(writable: WritableStream<Uint8Array>): Promise<void>;
  exportVault(): Promise<Blob>;
  /** Saves a whole archive through a temporary download link. */
  download(blob: Blob, fileName: string): void;
  now(): Date;
}

export function isAbort(error: unknown): boolean {
  return error instanceof DOMException && error.name === 'AbortError';
}

/** Resolves once saved; an abort (the picker dismissed) rejects with an AbortError. */
export async function exportEverything(env: ExportEnv): Promise<void> {
  const fileName = exportFileName(env.now());
  if (env.picker) {
    const handle = await env.picker({
      suggestedName: fileName,
      types: [{ description: 'ZIP archive', accept: { [ZIP_MIME]: ['.zip'] } }],
    });
    const writable = await handle.createWritable();
    try {
      await env.exportVaultTo(writable);
    } catch (error) {
      // Aborting discards what was written; a pipe that failed has aborted it already.
      await writable.abort(error).catch(() => {});
      throw error;
    }
    return;
  }
  env.download(await env.exportVault(), fileName);
}

export function downloadThroughLink(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.append(link);
  try {
    link.click();
  } finally {
    link.remove();
    // Revoked a task later: the browser reads the address after the click has returned.
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }
}
