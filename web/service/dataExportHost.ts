// Export in the desktop host, whose webview has no save-file picker: the host shows the system
// save dialog and streams the export request into the chosen file itself, reporting progress,
// so the archive never has to fit in the page's memory.
import { ApiError } from './apiError';
import { EXPORT_FAILED } from './noteApi';

export const EXPORT_PROGRESS_EVENT = 'korvo-export-progress';

export interface ExportProgress {
  received: number;
  total: number | null;
}

export interface HostExportPort {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>>;
}

export function parseProgress(payload: unknown): ExportProgress | null {
  let value: unknown = payload;
  if (typeof payload === 'string') {
    try {
      value = JSON.parse(payload);
    } catch {
      return null;
    }
  }
  if (typeof value !== 'object' || value === null) return null;
  const { received, total } = value as Record<string, unknown>;
  if (typeof received !== 'number' || !Number.isSafeInteger(received)) return null;
  return { received, total: typeof total === 'number' ? total : null };
}

/**
 * Ends the host's running export: its partial file is removed and the export's own call
 * rejects with an AbortError, as a dismissed dialog does.
 */
export async function cancelHostExport(port: Pick<HostExportPort, 'invoke'>): Promise<void> {
  await port.invoke('export_save', { cancel: true });
}

/**
 * Resolves once saved; rejects with an AbortError when the user dismissed the dialog or
 * cancelled the export.
 */
export async function exportThroughHost(
  port: HostExportPort,
  request: { url: string; headers: [string, string][] },
  fileName: string,
  onProgress: (progress: ExportProgress) => void,
): Promise<void> {
  const stop = await port.listen(EXPORT_PROGRESS_EVENT, (payload) => {
    const progress = parseProgress(payload);
    if (progress) onProgress(progress);
  });
  let result: unknown;
  try {
    result = await port.invoke('export_save', { ...request, suggestedName: fileName });
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    // The service refused the export: its message, like the browser's path shows it.
    if (message === EXPORT_FAILED) throw new ApiError(500, EXPORT_FAILED);
    throw error;
  } finally {
    await stop().catch(() => {});
  }
  if (result === null) throw new DOMException('The save dialog was dismissed.', 'AbortError');
}

async function toBase64(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = '';
  // In slices: spreading a whole archive into one call overflows the argument limit.
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary);
}

/**
 * Saves an archive the page fetched itself (over a channel the host does not speak) through
 * the host's save dialog. Resolves once saved; rejects with an AbortError when dismissed.
 */
export async function saveArchiveThroughHost(
  port: Pick<HostExportPort, 'invoke'>,
  archive: Blob,
  fileName: string,
): Promise<void> {
  const result = await port.invoke('export_save', {
    archive: await toBase64(archive),
    suggestedName: fileName,
  });
  if (result === null) throw new DOMException('The save dialog was dismissed.', 'AbortError');
}
