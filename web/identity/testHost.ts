// A scripted desktop host for tests of the sign-in webview flows: it records command
// calls, lets the test send host events, and tracks live subscriptions.
import type { HostPort } from './desktopSignInSurface';

export class ScriptedHost implements HostPort {
  readonly calls: { command: string; args: Record<string, unknown> }[] = [];
  readonly reloads: number[] = [];
  private readonly handlers = new Map<string, Set<(payload: unknown) => void>>();
  /** When set, the next `auth_open` fails with this text, the way the host reports errors. */
  failNextOpen: string | undefined;

  async invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args });
    const failure = this.failNextOpen;
    this.failNextOpen = undefined;
    if (failure !== undefined) throw new Error(failure);
    return null;
  }

  async listen(event: string, handler: (payload: unknown) => void) {
    const handlers = this.handlers.get(event) ?? new Set();
    this.handlers.set(event, handlers);
    const subscription = (payload: unknown) => handler(payload);
    handlers.add(subscription);
    return async () => {
      handlers.delete(subscription);
    };
  }

  reload(): void {
    this.reloads.push(this.reloads.length + 1);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler(payload);
  }

  subscribed(): string[] {
    return [...this.handlers].filter(([, handlers]) => handlers.size > 0).map(([event]) => event);
  }

  opened(): unknown[] {
    return this.calls
      .filter((call) => call.command === 'auth_open')
      .map((call) => call.args.authorizeUrl);
  }
}

/** Lets pending promise callbacks run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
