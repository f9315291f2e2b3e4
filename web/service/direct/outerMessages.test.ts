import { describe, expect, it } from 'vitest';
import { receiveOuter, type DirectSocket } from './outerMessages';
import { DirectMessage } from './protocol';

function socket(): DirectSocket & { closed?: unknown[] } {
  const target = new EventTarget() as DirectSocket & { closed?: unknown[] };
  Object.assign(target, {
    readyState: 1,
    send() {},
    close(code?: number, reason?: string) {
      target.closed = [code, reason];
    },
  });
  return target;
}

const message = (data: unknown) => new MessageEvent('message', { data });

describe('outer message receiver', () => {
  it('hands out messages in arrival order, whether they came before or after the step asked', async () => {
    const ws = socket();
    const receiver = receiveOuter(ws, undefined);
    ws.dispatchEvent(message('{"n":1}'));
    ws.dispatchEvent(message('{"n":2}'));
    expect(await receiver.next()).toEqual({ n: 1 });
    expect(await receiver.next()).toEqual({ n: 2 });
    const third = receiver.next();
    ws.dispatchEvent(message('{"n":3}'));
    expect(await third).toEqual({ n: 3 });
  });

  it.each([
    [
      'a binary message',
      (ws: DirectSocket) => ws.dispatchEvent(message(new ArrayBuffer(2))),
      DirectMessage.notText,
    ],
    [
      'text that is not JSON',
      (ws: DirectSocket) => ws.dispatchEvent(message('{')),
      DirectMessage.notJson,
    ],
    [
      'the socket closing',
      (ws: DirectSocket) => ws.dispatchEvent(new Event('close')),
      DirectMessage.sessionClosed,
    ],
    [
      'a socket error',
      (ws: DirectSocket) => ws.dispatchEvent(new Event('error')),
      DirectMessage.sessionFailed,
    ],
  ])('fails the waiting step on %s', async (_, happen, text) => {
    const ws = socket();
    const receiver = receiveOuter(ws, undefined);
    const waiting = receiver.next();
    happen(ws);
    await expect(waiting).rejects.toThrow(text);
  });

  it('drops waiting messages and closes with 4000 on abort', async () => {
    const ws = socket();
    const controller = new AbortController();
    const receiver = receiveOuter(ws, controller.signal);
    ws.dispatchEvent(message('{"n":1}'));
    controller.abort();
    await expect(receiver.next()).rejects.toMatchObject({
      name: 'AbortError',
      message: DirectMessage.aborted,
    });
    expect(ws.closed).toEqual([4000, 'request_aborted']);
  });
});
