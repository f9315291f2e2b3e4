import { describe, expect, it } from 'vitest';
import {
  CommittedDeletionError,
  parseDeletionMarker,
  runDataDeletion,
  VAULT_CHANGED,
  type DataDeletionSteps,
  type DeletionMarker,
} from './dataDeletion';

describe('reading the deletion marker', () => {
  it.each([
    [null, { kind: 'none' }],
    ['1', { kind: 'bare' }],
    [
      '{"accountId":"a","databaseNames":["korvo","korvo-x"],"generation":3}',
      {
        kind: 'marker',
        marker: { accountId: 'a', databaseNames: ['korvo', 'korvo-x'], generation: 3 },
      },
    ],
    [
      '{"accountId":"a","databaseName":"korvo","generation":0}',
      { kind: 'marker', marker: { accountId: 'a', databaseNames: ['korvo'], generation: 0 } },
    ],
    [
      '{"accountId":"a","databaseNames":[],"generation":1,"remotePending":true,"localDone":true}',
      {
        kind: 'marker',
        marker: {
          accountId: 'a',
          databaseNames: [],
          generation: 1,
          remotePending: true,
          localDone: true,
        },
      },
    ],
    ['{"accountId":"a","databaseNames":[1],"generation":1}', { kind: 'unreadable' }],
    ['{"accountId":"a","databaseNames":["k"],"generation":1.5}', { kind: 'unreadable' }],
    ['{"databaseNames":["k"],"generation":1}', { kind: 'unreadable' }],
    ['2', { kind: 'unreadable' }],
    ['not json', { kind: 'unreadable' }],
  ])('%s reads as %j', (text, expected) => {
    expect(parseDeletionMarker(text)).toEqual(expected);
  });
});

type Fail = Partial<Record<keyof DataDeletionSteps, boolean>>;

function recordingSteps(fail: Fail = {}) {
  const calls: string[] = [];
  let marker: DeletionMarker | null = null;
  const step = (name: keyof DataDeletionSteps) => async (): Promise<void> => {
    calls.push(name);
    if (fail[name]) throw new Error(`${name} failed`);
  };
  const steps: DataDeletionSteps = {
    suspendAndWait: step('suspendAndWait'),
    resumeSync: () => {
      calls.push('resumeSync');
    },
    deleteRemote: step('deleteRemote'),
    clearLocalData: step('clearLocalData'),
    clearAuth: step('clearAuth'),
    markDeletionPending: (next) => {
      calls.push(next.remotePending ? 'markRemotePending' : 'markDeletionPending');
      if (fail.markDeletionPending) throw new Error('storage full');
      marker = next;
    },
    completeDeletionCleanup: () => {
      calls.push('completeDeletionCleanup');
      marker = null;
    },
  };
  return { steps, calls, marker: () => marker };
}

const subject = {
  userId: 'u1',
  vault: { accountId: 'u1', databaseName: 'korvo' },
  generation: 7,
};

describe('runDataDeletion', () => {
  it('runs every step in order and removes the marker', async () => {
    const run = recordingSteps();
    await runDataDeletion(run.steps, subject);
    expect(run.calls).toEqual([
      'suspendAndWait',
      'markDeletionPending',
      'deleteRemote',
      'clearLocalData',
      'clearAuth',
      'completeDeletionCleanup',
    ]);
    expect(run.marker()).toBeNull();
  });

  it.each([
    ['nobody signed in', { ...subject, userId: null }],
    ['the vault of another account', { ...subject, vault: { accountId: 'u2', databaseName: 'k' } }],
  ])('refuses %s before touching anything', async (_case, other) => {
    const run = recordingSteps();
    await expect(runDataDeletion(run.steps, other)).rejects.toThrow(VAULT_CHANGED);
    expect(run.calls).toEqual([]);
  });

  it.each([
    ['suspendAndWait', ['suspendAndWait', 'resumeSync']],
    ['markDeletionPending', ['suspendAndWait', 'markDeletionPending', 'resumeSync']],
  ] as const)(
    'a failing %s resumes sync, writes no marker and is not committed',
    async (failing, calls) => {
      const run = recordingSteps({ [failing]: true });
      const error = await runDataDeletion(run.steps, subject).catch((e: unknown) => e);
      expect(error).not.toBeInstanceOf(CommittedDeletionError);
      expect(run.calls).toEqual(calls);
      expect(run.marker()).toBeNull();
    },
  );

  it('a failed remote deletion still empties the device, and the marker says the remote part is left', async () => {
    const run = recordingSteps({ deleteRemote: true });
    const error = await runDataDeletion(run.steps, subject).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CommittedDeletionError);
    expect(run.calls).toEqual([
      'suspendAndWait',
      'markDeletionPending',
      'deleteRemote',
      'markRemotePending',
      'clearLocalData',
      'clearAuth',
    ]);
    expect(run.marker()).toEqual({
      accountId: 'u1',
      databaseNames: ['korvo'],
      generation: 7,
      remotePending: true,
    });
  });

  it('a failed local clean-up still ends the session and keeps the marker', async () => {
    const run = recordingSteps({ clearLocalData: true });
    const error = await runDataDeletion(run.steps, subject).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CommittedDeletionError);
    expect((error as Error).message).toBe('clearLocalData failed');
    expect(run.calls.slice(-2)).toEqual(['clearLocalData', 'clearAuth']);
    expect(run.marker()).not.toBeNull();
  });
});
