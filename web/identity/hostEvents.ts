// Host event subscriptions, kept apart from the bridge so that a browser never loads them.
import type { HostUnsubscribe } from './hostBridge';

export async function listenToHost(
  event: string,
  handler: (payload: unknown) => void,
): Promise<HostUnsubscribe> {
  const host = window.__KORVO_HOST__;
  if (!host) throw new Error('not running in the desktop shell');
  return host.listen(event, handler);
}
