import { describe, expect, it } from 'vitest';
import { exportEverything, exportFileName, isAbort, type ExportEnv } from './dataExport';

describe('exportFileName', () => {
  it.each([
    [new Date(2026, 2, 9, 23, 59), 'korvonote-2026-03-09.zip'],
    [new Date(2027, 11, 31, 0, 0), 'korvonote-2027-12-31.zip'],
  ])('%s → %s', (date, name) => expect(exportFileName(date)).toBe(name));
});

function env(overrides: Partial<ExportEnv>) {
  const log: string[] = [];
  const base: ExportEnv = {
    picker: undefined,
    exportVaultTo: async () => {
      log.push('stream');
    },
    exportVault: async () => {
      log.push('fetch whole');
      return new Blob(['PK']);
    },
    download: (_blob, name) => log.push(`download ${name}`),
    now: () => new Date(2026, 2, 9),
  };
  return { env: { ...base, ...overrides }, log };
}

describe('exportEverything', () => {
  it('without a picker fetches the archive whole and downloads it under the dated name', async () => {
    const run = env({});
    await exportEverything(run.env);
    expect(run.log).toEqual(['fetch whole', 'download korvonote-2026-03-09.zip']);
  });

  it('a dismissed picker rejects as an abort and requests nothing', async () => {
    const run = env({
      picker: async () => {
        throw new DOMException('dismissed', 'AbortError');
      },
    });
    const error = await exportEverything(run.env).catch((e: unknown) => e);
    expect(isAbort(error)).toBe(true);
    expect(run.log).toEqual([]);
  });

  it('a stream that fails aborts the chosen file with that error', async () => {
    const aborted: unknown[] = [];
    const writable = new WritableStream<Uint8Array>({
      abort: (reason) => void aborted.push(reason),
    });
    const failure = new Error('Export failed.');
    let offered: unknown;
    const run = env({
      picker: async (options) => {
        offered = options;
        return { createWritable: async () => writable };
      },
      exportVaultTo: async () => {
        throw failure;
      },
    });
    await expect(exportEverything(run.env)).rejects.toBe(failure);
    expect(aborted).toEqual([failure]);
    expect(offered).toEqual({
      suggestedName: 'korvonote-2026-03-09.zip',
      types: [{ description: 'ZIP archive', accept: { 'application/zip': ['.zip'] } }],
    });
  });
});
