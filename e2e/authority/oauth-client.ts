// A minimal OAuth client for driving the local authority the way KorvoNote does: a browser
// with a cookie jar for the pages, PKCE, and DPoP proofs made with WebCrypto.
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes, randomUUID } from 'node:crypto';

export const authority = process.env.KORVO_AUTHORITY_URL ?? 'https://localhost:7443';
/** The web UI's origin, which the authority knows as the browser client's home. */
export const webOrigin = new URL(process.env.KORVO_SERVICE_URL ?? 'https://localhost:7444/c')
  .origin;
export const tokenUrl = `${authority}/connect/token`;
export const desktopRedirect = 'app.korvonote://auth/callback';
export const signInScopes = 'openid profile email offline_access note.read note.write account';
export const noteScopes = 'openid profile email offline_access note.read note.write';
export const accountScopes = 'openid profile email offline_access account';

export function base64url(bytes: Uint8Array | Buffer): string {
  return Buffer.from(bytes).toString('base64url');
}

export function pkcePair(): { verifier: string; challenge: string } {
  const verifier = base64url(randomBytes(32));
  return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
}

export function claimsOf(jwt: string): Record<string, unknown> {
  const payload = jwt.split('.')[1] ?? '';
  return JSON.parse(Buffer.from(payload, 'base64url').toString('utf8')) as Record<string, unknown>;
}

export interface ProofKey {
  privateKey: CryptoKey;
  jwk: { kty: string; crv: string; x: string; y: string };
  thumbprint: string;
}

export async function newProofKey(): Promise<ProofKey> {
  const pair = await crypto.subtle.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, true, [
    'sign',
    'verify',
  ]);
  const full = await crypto.subtle.exportKey('jwk', pair.publicKey);
  const jwk = { kty: 'EC', crv: 'P-256', x: full.x ?? '', y: full.y ?? '' };
  const canonical = JSON.stringify({ crv: jwk.crv, kty: jwk.kty, x: jwk.x, y: jwk.y });
  const thumbprint = createHash('sha256').update(canonical).digest('base64url');
  return { privateKey: pair.privateKey, jwk, thumbprint };
}

export async function signJwt(
  header: Record<string, unknown>,
  claims: Record<string, unknown>,
  key: CryptoKey,
): Promise<string> {
  const encode = (value: unknown) => base64url(Buffer.from(JSON.stringify(value)));
  const input = `${encode(header)}.${encode(claims)}`;
  const signature = await crypto.subtle.sign(
    { name: 'ECDSA', hash: 'SHA-256' },
    key,
    new TextEncoder().encode(input),
  );
  return `${input}.${base64url(new Uint8Array(signature))}`;
}

export interface ProofOverrides {
  header?: Record<string, unknown>;
  claims?: Record<string, unknown>;
}

export function dpopProof(key: ProofKey, overrides: ProofOverrides = {}): Promise<string> {
  return signJwt(
    { typ: 'dpop+jwt', alg: 'ES256', jwk: key.jwk, ...overrides.header },
    {
      jti: randomUUID().replaceAll('-', ''),
      htm: 'POST',
      htu: tokenUrl,
      iat: Math.floor(Date.now() / 1000),
      ...overrides.claims,
    },
    key.privateKey,
  );
}

export interface TokenReply {
  status: number;
  body: Record<string, unknown>;
}

export async function postToken(
  params: Record<string, string>,
  proof: string | undefined,
): Promise<TokenReply> {
  const headers: Record<string, string> = { 'Content-Type': 'application/x-www-form-urlencoded' };
  if (proof !== undefined) headers['DPoP'] = proof;
  const response = await fetch(tokenUrl, {
    method: 'POST',
    headers,
    body: new URLSearchParams(params).toString(),
    redirect: 'manual',
  });
  return { status: response.status, body: (await response.json()) as Record<string, unknown> };
}

/** The desktop client's exchange of an authorization code, with its PKCE verifier. */
export function exchangeCode(
  code: string,
  verifier: string,
  proof: string | undefined,
): Promise<TokenReply> {
  return postToken(
    {
      grant_type: 'authorization_code',
      code,
      redirect_uri: desktopRedirect,
      client_id: 'note-linux',
      code_verifier: verifier,
    },
    proof,
  );
}

/** The authority's pages as a browser sees them: cookies kept, redirects not followed. */
export class Browser {
  private cookies = new Map<string, string>();

  async request(url: string, init: RequestInit = {}): Promise<Response> {
    const headers = new Headers(init.headers);
    if (this.cookies.size > 0) {
      headers.set(
        'Cookie',
        [...this.cookies].map(([name, value]) => `${name}=${value}`).join('; '),
      );
    }
    const response = await fetch(new URL(url, authority), { ...init, headers, redirect: 'manual' });
    for (const line of response.headers.getSetCookie()) {
      const [pair = ''] = line.split(';');
      const eq = pair.indexOf('=');
      const name = pair.slice(0, eq);
      const value = pair.slice(eq + 1);
      if (value === '' || /max-age=0/i.test(line)) this.cookies.delete(name);
      else this.cookies.set(name, value);
    }
    return response;
  }

  /**
   * Submits the page's form with its hidden fields plus `fields`, as posted from `origin`.
   * `encoded` is appended as it stands, for bytes a browser would never send.
   */
  async submit(
    page: string,
    fields: Record<string, string>,
    origin = authority,
    encoded = '',
  ): Promise<Response> {
    const action = /<form method='post' action='([^']+)'/.exec(page)?.[1];
    if (action === undefined) throw new Error('the page has no form');
    const hidden = new URLSearchParams();
    for (const match of page.matchAll(/<input type='hidden' name='(\w+)' value='([^']*)'>/g)) {
      hidden.set(match[1] ?? '', decodeHtml(match[2] ?? ''));
    }
    for (const [name, value] of Object.entries(fields)) hidden.set(name, value);
    return this.request(action, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', Origin: origin },
      body: hidden.toString() + encoded,
    });
  }

  hasSession(): boolean {
    return this.cookies.size > 0;
  }
}

function decodeHtml(text: string): string {
  return text
    .replaceAll('&quot;', '"')
    .replaceAll('&#39;', "'")
    .replaceAll('&lt;', '<')
    .replaceAll('&gt;', '>')
    .replaceAll('&amp;', '&');
}

export interface AuthorizeParams {
  clientId?: string;
  redirectUri?: string;
  scope?: string;
  state?: string;
  challenge: string;
  prompt?: string;
  nonce?: string;
}

export function authorizeUrl(params: AuthorizeParams): string {
  const query = new URLSearchParams({
    response_type: 'code',
    client_id: params.clientId ?? 'note-linux',
    redirect_uri: params.redirectUri ?? desktopRedirect,
    scope: params.scope ?? signInScopes,
    state: params.state ?? base64url(randomBytes(16)),
    code_challenge: params.challenge,
    code_challenge_method: 'S256',
  });
  if (params.prompt !== undefined) query.set('prompt', params.prompt);
  if (params.nonce !== undefined) query.set('nonce', params.nonce);
  return `${authority}/connect/authorize?${query.toString()}`;
}

/** Follows the authority's redirects on its own origin; returns the final foreign address. */
export async function follow(browser: Browser, response: Response): Promise<Response | URL> {
  let current = response;
  while (current.status >= 300 && current.status < 400) {
    const location = current.headers.get('Location') ?? '';
    const target = new URL(location, authority);
    if (target.origin !== new URL(authority).origin) return target;
    current = await browser.request(target.toString());
  }
  return current;
}

export function uniqueEmail(): string {
  return `user-${randomUUID()}@example.test`;
}

/** Runs the authority's administration command on the test's data folder. */
export function admin(...args: string[]): string {
  const bin = process.env.KORVO_AUTHORITY_BIN;
  const data = process.env.KORVO_AUTHORITY_DATA;
  if (bin === undefined || data === undefined)
    throw new Error('run under scripts/with-services.sh');
  const [group = '', command = '', ...rest] = args;
  return execFileSync(bin, [group, command, '--data', data, ...rest], { encoding: 'utf8' }).trim();
}

/**
 * Signs up (or in) through the pages and allows access; returns the callback address.
 * `account` with a password signs in an existing account instead of creating one.
 */
export async function signInThroughPages(
  browser: Browser,
  params: AuthorizeParams,
  account: { email: string; password: string; existing?: boolean },
): Promise<URL> {
  let page = await follow(browser, await browser.request(authorizeUrl(params)));
  if (page instanceof URL) return page;
  let html = await page.text();
  if (html.includes('<h1>Sign in</h1>')) {
    if (account.existing === true) {
      page = await follow(
        browser,
        await browser.submit(html, { email: account.email, password: account.password }),
      );
    } else {
      const signUpLink = /href='(\/connect\/signup\?[^']+)'/.exec(html)?.[1] ?? '';
      const signUp = await (await browser.request(decodeHtml(signUpLink))).text();
      page = await follow(
        browser,
        await browser.submit(signUp, {
          email: account.email,
          password: account.password,
          name: 'Test User',
        }),
      );
    }
    if (page instanceof URL) return page;
    html = await page.text();
  }
  if (!html.includes('Allow')) throw new Error(`unexpected page: ${html.slice(0, 200)}`);
  const done = await follow(browser, await browser.submit(html, { action: 'allow' }));
  if (!(done instanceof URL)) throw new Error(`no redirect after consent: ${done.status}`);
  return done;
}
