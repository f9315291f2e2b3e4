// The failure of a local change: the device did not store it (quota, a closed or missing
// database). Callers keep the user's text on screen and say so; nothing is queued for sync.

export class LocalWriteError extends Error {
  override readonly name = 'LocalWriteError';

  constructor(cause?: unknown) {
    super('The change could not be stored on this device.', { cause });
  }
}

export function isLocalWriteError(error: unknown): error is LocalWriteError {
  return error instanceof LocalWriteError;
}
