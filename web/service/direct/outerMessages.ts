// Outer messages are taken strictly in arrival order, one per protocol step: a message that
// arrives while the previous one is still being decrypted or verified waits its turn.
import { CloseCode, DirectMessage } from './protocol';

/** The part of the platform's WebSocket the channel uses. */
export interface DirectSocket extends EventTarget {
  readonly readyState: number;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

export const SOCKET_OPEN = 1;

type Arrival = { data: unknown } | { failure: Error };

export class AbortedError extends Error {
  override name = 'AbortError';
  constructor() {
    super(DirectMessage.aborted);
  }
}

export interface OuterReceiver {
  /** The next outer message as parsed JSON. */
  next(): Promise<unknown>;
  /** Stops listening; later events are ignored. */
  detach(): void;
}

export function closeIfOpen(socket: DirectSocket, close: { code: number; reason: string }) {
  if (socket.readyState === SOCKET_OPEN || socket.readyState === 0)
    socket.close(close.code, close.reason);
}

export function receiveOuter(socket: DirectSocket, signal: AbortSignal | undefined): OuterReceiver {
  const queue: Arrival[] = [];
  let waiting: ((arrival: Arrival) => void) | undefined;
  let ended: Error | undefined;

  const arrive = (arrival: Arrival) => {
    if (waiting) {
      const take = waiting;
      waiting = undefined;
      take(arrival);
    } else queue.push(arrival);
  };
  const end = (failure: Error) => {
    if (ended) return;
    ended = failure;
    arrive({ failure });
  };
  const onMessage = (event: Event) => arrive({ data: (event as MessageEvent).data });
  const onClose = () => end(new Error(DirectMessage.sessionClosed));
  const onError = () => end(new Error(DirectMessage.sessionFailed));
  const onAbort = () => {
    // Messages still waiting are of no use to a caller that has gone.
    queue.length = 0;
    closeIfOpen(socket, CloseCode.requestAborted);
    end(new AbortedError());
  };
  socket.addEventListener('message', onMessage);
  socket.addEventListener('close', onClose);
  socket.addEventListener('error', onError);
  signal?.addEventListener('abort', onAbort);
  if (signal?.aborted) onAbort();

  return {
    async next() {
      const arrival =
        queue.shift() ??
        (ended ? { failure: ended } : await new Promise<Arrival>((take) => (waiting = take)));
      if ('failure' in arrival) {
        // A failure stays: every later step sees it too.
        if (queue.length === 0) queue.push(arrival);
        throw arrival.failure;
      }
      if (typeof arrival.data !== 'string') throw new Error(DirectMessage.notText);
      try {
        return JSON.parse(arrival.data) as unknown;
      } catch {
        throw new Error(DirectMessage.notJson);
      }
    },
    detach() {
      socket.removeEventListener('message', onMessage);
      socket.removeEventListener('close', onClose);
      socket.removeEventListener('error', onError);
      signal?.removeEventListener('abort', onAbort);
    },
  };
}
