import { describe, expect, it } from 'vitest';
import { ApiError } from './apiError';
import { isAbort } from './dataExport';
import {
  exportThroughHost,
  saveArchiveThroughHost,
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

describe('saveArchiveThroughHost', () => {
  it('hands the whole archive to the host as base64, larger than one slice', async () => {
    const bytes = Uint8Array.from({ length: 100_000 }, (_, i) => (i * 7) % 256);
    const calls: [string, Record<string, unknown>][] = [];
    await saveArchiveThroughHost(
      {
        invoke: async (command, args) => {
          calls.push([command, args]);
          return { bytes: bytes.length };
        },
      },
      new Blob([bytes]),
      'korvonote-2026-03-09.zip',
    );
    expect(calls.map(([command]) => command)).toEqual(['export_save']);
    const args = calls[0]?.[1] ?? {};
    expect(args.suggestedName).toBe('korvonote-2026-03-09.zip');
    expect(Buffer.from(String(args.archive), 'base64').equals(Buffer.from(bytes))).toBe(true);
  });

  it('a dismissed dialog is an abort', async () => {
    const saving = saveArchiveThroughHost(
      { invoke: async () => null },
      new Blob([new Uint8Array([1])]),
      'a.zip',
    );
    await expect(saving).rejects.toSatisfy(isAbort);
  });
});
