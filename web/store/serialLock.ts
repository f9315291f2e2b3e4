// Serialises the local read-modify-write steps of note changes and of the sync engine.
// Each step is several IndexedDB transactions (read the note, write it, read and rewrite
// the outbox); without this a save could read a note, let a push store the service's
// answer, and then write the note back over it. Never held across a network request.

export interface SerialLock {
  run<T>(step: () => Promise<T>): Promise<T>;
  /** How many steps have begun; inside a step, that step's number. */
  readonly version: number;
}

export function createSerialLock(): SerialLock {
  let tail: Promise<unknown> = Promise.resolve();
  let version = 0;
  return {
    run(step) {
      const result = tail.then(() => {
        version += 1;
        return step();
      });
      tail = result.catch(() => {});
      return result;
    },
    get version() {
      return version;
    },
  };
}
