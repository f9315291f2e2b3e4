// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from './apiError';
import { isAbort } from './dataExport';
import {
  exportThroughHost,
  HOST_EXPORT_PIECE_BYTES,
  streamArchiveThroughHost,
  type ExportProgress,
  type HostExportPort,
} from './dataExportHost';

function port(answer: () => Promise<unknown>) {
  const calls: unknown[] = [];
  const seen: ExportProgress[] = [];
  let handler: ((payload: unknown) => void) | undefined;
  let listening = false;
  const host: HostExportPort = {
    invoke: async (command, args) => {
      calls.push([command, args]);
      handler?.('{"received":1048576,"total":4194304}');
      handler?.('not json');
      return answer();
    },
    listen: async (_event, next) => {
      handler = next;
      listening = true;
      return async () => {
        listening = false;
      };
    },
  };
  const run = () =>
    exportThroughHost(
      host,
      { url: 'https://localhost:7444/c/api/export', headers: [['Authorization', 'Bearer t']] },
      'korvonote-2026-03-09.zip',
      (progress) => seen.push(progress),
    );
  return { run, calls, seen, listening: () => listening };
}

describe('exportThroughHost', () => {
  it('asks the host to save the export request and passes its progress on', async () => {
    const host = port(async () => ({ bytes: 4194304 }));
    await host.run();
    expect(host.calls).toEqual([
      [
        'export_save',
        {
          url: 'https://localhost:7444/c/api/export',
          headers: [['Authorization', 'Bearer t']],
          suggestedName: 'korvonote-2026-03-09.zip',
        },
      ],
    ]);
    expect(host.seen).toEqual([{ received: 1048576, total: 4194304 }]);
    expect(host.listening()).toBe(false);
  });

  it.each([
    ['a dismissed dialog is an abort', async () => null, (e: unknown) => isAbort(e)],
    [
      'a refused export is the service error',
      async () => Promise.reject(new Error('Export failed.')),
      (e: unknown) => e instanceof ApiError && e.message === 'Export failed.',
    ],
    [
      'a failed write stays a plain failure',
      async () => Promise.reject(new Error('No space left on device')),
      (e: unknown) => !(e instanceof ApiError) && !isAbort(e),
    ],
  ])('%s', async (_case, answer, check) => {
    const host = port(answer);
    const error = await host.run().catch((e: unknown) => e);
    expect(check(error)).toBe(true);
    expect(host.listening()).toBe(false);
  });
});

type Call = [string, Record<string, unknown>];

/** A host that writes what it is sent; `answer` may hold a call back or refuse it. */
function chunkHost(answer: (args: Record<string, unknown>) => Promise<unknown> = async () => ({})) {
  const calls: Call[] = [];
  const written: Buffer[] = [];
  let inFlight = 0;
  let mostInFlight = 0;
  const invoke = async (command: string, args: Record<string, unknown>) => {
    calls.push([command, args]);
    inFlight += 1;
    mostInFlight = Math.max(mostInFlight, inFlight);
    try {
      const result = await answer(args);
      if (typeof args.chunk === 'string') written.push(Buffer.from(args.chunk, 'base64'));
      return result;
    } finally {
      inFlight -= 1;
    }
  };
  return { invoke, calls, written, mostInFlight: () => mostInFlight };
}

function pattern(offset: number, size: number): Uint8Array {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 1) bytes[i] = (offset + i) % 251;
  return bytes;
}

/** An archive source handing out `sizes` pieces of a known pattern as they are pulled. */
function source(sizes: number[]) {
  let offset = 0;
  let next = 0;
  const state = { pulled: 0, cancelled: false };
  const stream = new ReadableStream<Uint8Array>(
    {
      pull(controller) {
        const size = sizes[next++];
        if (size === undefined) return controller.close();
        controller.enqueue(pattern(offset, size));
        offset += size;
        state.pulled += size;
      },
      cancel() {
        state.cancelled = true;
      },
    },
    { highWaterMark: 0 },
  );
  const expected = () => Buffer.from(pattern(0, offset));
  return { stream, state, expected };
}

function stream(
  host: ReturnType<typeof chunkHost>,
  archive: ReadableStream<Uint8Array>,
  controller = new AbortController(),
) {
  const seen: ExportProgress[] = [];
  const done = streamArchiveThroughHost(
    host,
    'korvonote-2026-03-09.zip',
    (writable, signal) => archive.pipeTo(writable, { signal }),
    (progress) => seen.push(progress),
    controller.signal,
  );
  return { done, seen };
}

const PIECE = HOST_EXPORT_PIECE_BYTES;
const steps = (calls: Call[]) =>
  calls.map(([, args]) =>
    args.begin ? 'begin' : args.finish ? 'finish' : args.cancel ? 'cancel' : `chunk ${args.index}`,
  );

describe('streamArchiveThroughHost', () => {
  it('opens the file first, then sends the archive in whole pieces in order and finishes', async () => {
    const host = chunkHost();
    // Pieces that straddle the host's piece size, as the channel delivers them; the last one
    // leaves two bytes over a whole base64 group, the others one.
    const archive = source([PIECE - 5, 10, PIECE + 3, 7, 1001]);
    const { done, seen } = stream(host, archive.stream);
    await done;
    expect(steps(host.calls)).toEqual(['begin', 'chunk 0', 'chunk 1', 'chunk 2', 'finish']);
    expect(host.calls[0]?.[1]).toEqual({ begin: true, suggestedName: 'korvonote-2026-03-09.zip' });
    expect(host.written.map((piece) => piece.length)).toEqual([PIECE, PIECE, 1016]);
    expect(Buffer.concat(host.written).equals(archive.expected())).toBe(true);
    expect(seen.map((progress) => progress.received)).toEqual([
      0,
      PIECE,
      2 * PIECE,
      2 * PIECE + 1016,
    ]);
    expect(host.mostInFlight()).toBe(1);
  });

  it('sends no piece and reads no further while the host is still writing one', async () => {
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const host = chunkHost(async (args) => {
      if (args.index === 0) await held;
      return {};
    });
    const archive = source(Array.from({ length: 16 }, () => PIECE / 4));
    const { done } = stream(host, archive.stream);
    await vi.waitFor(() => expect(steps(host.calls)).toContain('chunk 0'));
    await new Promise((resolve) => setTimeout(resolve, 20));
    // The piece being written, the next one gathered, and at most what the pipe holds beside
    // them: not the whole archive.
    expect(archive.state.pulled).toBeLessThanOrEqual(2 * PIECE + PIECE / 4);
    expect(steps(host.calls)).toEqual(['begin', 'chunk 0']);
    release();
    await done;
    expect(steps(host.calls)).toEqual([
      'begin',
      'chunk 0',
      'chunk 1',
      'chunk 2',
      'chunk 3',
      'finish',
    ]);
    expect(host.mostInFlight()).toBe(1);
  });

  it('a cancel mid-way ends the export as an abort and the host drops its file', async () => {
    const controller = new AbortController();
    const host = chunkHost(async (args) => {
      if (args.index === 0) controller.abort();
      return {};
    });
    const archive = source(Array.from({ length: 8 }, () => PIECE / 2));
    const error = await stream(host, archive.stream, controller).done.catch((e: unknown) => e);
    expect(isAbort(error)).toBe(true);
    expect(steps(host.calls)).toEqual(['begin', 'chunk 0', 'cancel']);
    expect(archive.state.cancelled).toBe(true);
  });

  it.each([
    [
      'a refused piece ends the export with the host error',
      async (args: Record<string, unknown>) => {
        if (args.index === 1) throw new Error('could not write the export file');
        return {};
      },
      (e: unknown) => e instanceof Error && e.message === 'could not write the export file',
    ],
    [
      'a piece the host answers as cancelled is an abort',
      async (args: Record<string, unknown>) => (args.index === 1 ? null : {}),
      (e: unknown) => isAbort(e),
    ],
  ])('%s', async (_case, answer, check) => {
    const host = chunkHost(answer);
    const archive = source(Array.from({ length: 8 }, () => PIECE / 2));
    const error = await stream(host, archive.stream).done.catch((e: unknown) => e);
    expect(check(error)).toBe(true);
    expect(steps(host.calls)).toEqual(['begin', 'chunk 0', 'chunk 1', 'cancel']);
    expect(archive.state.cancelled).toBe(true);
  });

  it('a failed channel ends the export with its error and the host drops its file', async () => {
    const host = chunkHost();
    const broken = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(new Uint8Array(10));
        controller.error(new Error('Direct session closed.'));
      },
    });
    const error = await stream(host, broken).done.catch((e: unknown) => e);
    expect(error).toMatchObject({ message: 'Direct session closed.' });
    expect(steps(host.calls)).toEqual(['begin', 'cancel']);
  });

  it('a dismissed dialog is an abort and nothing is fetched', async () => {
    const host = chunkHost(async (args) => (args.begin ? null : {}));
    const archive = source([10]);
    const error = await stream(host, archive.stream).done.catch((e: unknown) => e);
    expect(isAbort(error)).toBe(true);
    expect(steps(host.calls)).toEqual(['begin']);
    expect(archive.state.pulled).toBe(0);
  });
});
