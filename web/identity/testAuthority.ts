// Test fixtures for the sign-in modules: an in-memory web storage, unsigned id tokens,
// a scripted token endpoint and a sign-in surface that answers with a callback.
import { base64urlEncodeText } from './base64url';
import type { SignInSurface } from './signInSurface';

export class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, String(value));
  }
  snapshot(): Record<string, string> {
    return Object.fromEntries(this.items);
  }
}

export function unsignedJwt(claims: Record<string, unknown>): string {
  return `${base64urlEncodeText('{"alg":"none"}')}.${base64urlEncodeText(JSON.stringify(claims))}.`;
}

export interface TokenRequest {
  url: string;
  form: URLSearchParams;
}

type Reply = Record<string, unknown> | { status: number; body: unknown } | Error;

/** Answers token requests in order with the scripted replies; a plain object is a 200 JSON body. */
export class ScriptedTokenEndpoint {
  readonly requests: TokenRequest[] = [];
  private readonly replies: Reply[] = [];

  reply(...replies: Reply[]): this {
    this.replies.push(...replies);
    return this;
  }

  readonly fetch = async (url: string, init: RequestInit): Promise<Response> => {
    this.requests.push({ url, form: new URLSearchParams(String(init.body)) });
    const next = this.replies.shift();
    if (next === undefined) throw new Error('unexpected token request');
    if (next instanceof Error) throw next;
    const { status, body } =
      'status' in next && typeof next.status === 'number'
        ? (next as { status: number; body: unknown })
        : { status: 200, body: next };
    return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
  };
}

/** A surface whose user always completes the sign-in at once with the given code. */
export class CallbackSurface implements SignInSurface {
  readonly authorizeUrls: string[] = [];
  readonly logoutUrls: string[] = [];

  constructor(private readonly callbackBase = 'https://app.test/auth/callback') {}

  async authenticate(authorizeUrl: string): Promise<string> {
    this.authorizeUrls.push(authorizeUrl);
    const state = new URL(authorizeUrl).searchParams.get('state') ?? '';
    return `${this.callbackBase}?code=code-${this.authorizeUrls.length}&state=${state}`;
  }

  async signOut(logoutUrl: string): Promise<void> {
    this.logoutUrls.push(logoutUrl);
  }
}
