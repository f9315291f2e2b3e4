// Export in the desktop host, whose webview has no save-file picker: the host shows the system
// save dialog and streams the export request into the chosen file itself, reporting progress;
// or, for an archive the page fetches itself, writes the pieces the page sends as they arrive.
// Either way the archive never has to fit in memory.
import { ApiError } from './apiError';
import { EXPORT_FAILED } from './noteApi';

export const EXPORT_PROGRESS_EVENT = 'korvo-export-progress';

const cancelled = () => new DOMException('The export was cancelled.', 'AbortError');
const dismissed = () => new DOMException('The save dialog was dismissed.', 'AbortError');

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
  if (result === null) throw dismissed();
}

/**
 * The host takes a page-fetched archive in pieces of this size: each call is quick to encode
 * and write, and the page holds one piece at a time, whatever the archive's size.
 */
export const HOST_EXPORT_PIECE_BYTES = 4 * 1024 * 1024;

const BASE64 = new TextEncoder().encode(
  'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/',
);
const PAD = 0x3d;

/**
 * Standard base64 through a byte table: building a string from character codes costs many
 * times more per piece, and an archive has hundreds of pieces.
 */
function toBase64(bytes: Uint8Array): string {
  const out = new Uint8Array(Math.ceil(bytes.length / 3) * 4);
  const sextet = (group: number, shift: number) => BASE64[(group >> shift) & 63] ?? PAD;
  let o = 0;
  let i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    const group = ((bytes[i] ?? 0) << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    out[o++] = sextet(group, 18);
    out[o++] = sextet(group, 12);
    out[o++] = sextet(group, 6);
    out[o++] = sextet(group, 0);
  }
  const rest = bytes.length - i;
  if (rest > 0) {
    const group = ((bytes[i] ?? 0) << 16) | (rest === 2 ? (bytes[i + 1] ?? 0) << 8 : 0);
    out[o++] = sextet(group, 18);
    out[o++] = sextet(group, 12);
    out[o++] = rest === 2 ? sextet(group, 6) : PAD;
    out[o++] = PAD;
  }
  return new TextDecoder().decode(out);
}

/**
 * Gathers what is written into pieces and hands each to the host once it has written the one
 * before: the next piece is gathered (and the channel read) while the host takes the last, and
 * nothing more is read until it has.
 */
function hostArchiveWritable(
  port: Pick<HostExportPort, 'invoke'>,
  onProgress: (progress: ExportProgress) => void,
  signal: AbortSignal,
): WritableStream<Uint8Array> {
  const piece = new Uint8Array(HOST_EXPORT_PIECE_BYTES);
  let filled = 0;
  let index = 0;
  let received = 0;
  let previous: Promise<void> = Promise.resolve();
  const send = async (text: string, length: number) => {
    const answer = await port.invoke('export_save', { chunk: text, index });
    // The host ended the export meanwhile: the page's cancel reached it first.
    if (answer === null) throw cancelled();
    index += 1;
    received += length;
    onProgress({ received, total: null });
  };
  const hand = async (bytes: Uint8Array) => {
    // Encoded now, so that the buffer may take the next piece.
    const text = toBase64(bytes);
    await previous;
    if (signal.aborted) throw cancelled();
    previous = send(text, bytes.length);
    // A failure is reported by the next write or the close, which wait for it.
    previous.catch(() => {});
  };
  return new WritableStream<Uint8Array>({
    async write(chunk) {
      for (let at = 0; at < chunk.length;) {
        const take = Math.min(chunk.length - at, piece.length - filled);
        piece.set(chunk.subarray(at, at + take), filled);
        filled += take;
        at += take;
        if (filled === piece.length) {
          await hand(piece);
          filled = 0;
        }
      }
    },
    async close() {
      if (filled > 0) await hand(piece.subarray(0, filled));
      await previous;
      if ((await port.invoke('export_save', { finish: true })) === null) throw cancelled();
    },
  });
}

/**
 * Saves an archive the page fetches itself (over a channel the host does not speak) through
 * the host's save dialog, piece by piece as it arrives: `exportTo` pipes the archive into the
 * writable it is given, which sends the next piece only once the host has written the one
 * before. Resolves once saved; rejects with an AbortError when the dialog was dismissed or
 * `signal` aborted, and with the host's or the channel's error otherwise. However it ends
 * early, the host removes what it had written.
 */
export async function streamArchiveThroughHost(
  port: Pick<HostExportPort, 'invoke'>,
  fileName: string,
  exportTo: (writable: WritableStream<Uint8Array>, signal: AbortSignal) => Promise<void>,
  onProgress: (progress: ExportProgress) => void,
  signal: AbortSignal,
): Promise<void> {
  const opened = await port.invoke('export_save', { begin: true, suggestedName: fileName });
  if (opened === null) throw dismissed();
  // Nothing written yet, but the export is under way and may be cancelled.
  onProgress({ received: 0, total: null });
  try {
    if (signal.aborted) throw cancelled();
    await exportTo(hostArchiveWritable(port, onProgress, signal), signal);
  } catch (error) {
    await cancelHostExport(port).catch(() => {});
    // Cancelled while the request or a piece was on its way, whichever way that ended.
    if (signal.aborted) throw cancelled();
    throw error;
  }
}
