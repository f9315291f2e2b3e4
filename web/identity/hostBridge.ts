// The web UI's only door to the desktop host: platform detection, commands, host
// events and the host HTTP client. In a browser every desktop path degrades to a
// browser behaviour or to a clear error.
//
// Page-side protocol the host provides. The host places one object on `window`,
// `__KORVO_HOST__`, before any page script runs, in every page it serves from its
// own origin and in no other page:
//
//   invoke(command: string, args: object): Promise<unknown>
//     Runs a host command for the calling window. Resolves with the command's JSON
//     result; rejects with an Error (or a string) whose text is the host's error text.
//   listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>>
//     Subscribes to a host event sent to this window; the handler gets the event's
//     JSON payload. Resolves with the function that removes the subscription.
//   http.open({ method, url, headers: [name, value][], body: Uint8Array | null,
//               maxRedirections: number }): Promise<number>          → request id
//   http.send(requestId): Promise<{ status: number, statusText: string, url: string,
//               headers: [name, value][], bodyId: number }>
//   http.read(bodyId): Promise<{ chunk: Uint8Array, done: boolean }>  → next part of the body
//   http.cancel(requestId): Promise<void>
//   http.cancelBody(bodyId): Promise<void>
//     The host HTTP client: only https URLs; anything else rejects before any
//     network activity. A redirect response is handed back as it is when
//     maxRedirections is 0.

export interface HostHttpRequest {
  method: string;
  url: string;
  headers: [string, string][];
  body: Uint8Array | null;
  maxRedirections: number;
}

export interface HostHttpResponse {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  bodyId: number;
}

export interface HostHttp {
  open(request: HostHttpRequest): Promise<number>;
  send(requestId: number): Promise<HostHttpResponse>;
  read(bodyId: number): Promise<{ chunk: Uint8Array; done: boolean }>;
  cancel(requestId: number): Promise<void>;
  cancelBody(bodyId: number): Promise<void>;
}

export type HostUnsubscribe = () => Promise<void>;

export interface HostInterface {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<HostUnsubscribe>;
  http: HostHttp;
}

declare global {
  interface Window {
    __KORVO_HOST__?: HostInterface;
  }
}

export type HostPlatform = 'windows' | 'macos' | 'linux' | 'unknown' | 'web';

export type HostFetchInit = RequestInit & { maxRedirections?: number };

function currentHost(): HostInterface | undefined {
  return typeof window === 'undefined' ? undefined : window.__KORVO_HOST__;
}

export const isDesktopHost: boolean = currentHost() !== undefined;

export function platformFromUserAgent(userAgent: string, desktop: boolean): HostPlatform {
  if (!desktop) return 'web';
  if (/windows/i.test(userAgent)) return 'windows';
  if (/Macintosh|Mac OS X/i.test(userAgent)) return 'macos';
  if (/linux/i.test(userAgent)) return 'linux';
  return 'unknown';
}

export const hostPlatform: HostPlatform = platformFromUserAgent(
  typeof navigator === 'undefined' ? '' : navigator.userAgent,
  isDesktopHost,
);

/** The Linux host behaves like the Windows one: its own title bar, the account centre. */
export const isWindowsDesktop: boolean = hostPlatform === 'windows' || hostPlatform === 'linux';

export async function hostInvoke(
  command: string,
  args: Record<string, unknown> = {},
): Promise<unknown> {
  const host = currentHost();
  if (!host) throw new Error('not running in the desktop shell');
  try {
    return await host.invoke(command, args);
  } catch (error) {
    throw error instanceof Error ? error : new Error(String(error));
  }
}

export function hostCommand(command: string): Promise<unknown> {
  return hostInvoke(command);
}

/** Subscribes to a host event; the facility is loaded on first use so a browser never loads it. */
export async function hostListen(
  event: string,
  handler: (payload: unknown) => void,
): Promise<HostUnsubscribe> {
  const { listenToHost } = await import('./hostEvents');
  return listenToHost(event, handler);
}

/** The host HTTP client behind the standard fetch interface; loaded on first use. */
export async function hostFetch(
  input: RequestInfo | URL,
  init: HostFetchInit = {},
): Promise<Response> {
  const host = currentHost();
  if (!host) throw new Error('not running in the desktop shell');
  const { fetchThroughHost } = await import('./hostHttp');
  return fetchThroughHost(host.http, input, init);
}
