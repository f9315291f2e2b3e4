// The OAuth client: the authorize request with PKCE, the callback, the token endpoint
// and the merge of its answers into the stored session. Every outcome is a
// `SignInResult`; only programming errors throw.
import { accountTokenFetch, type TokenFetch } from './accountTokenFetch';
import { base64urlDecodeText } from './base64url';
import { codeChallenge, createCodeVerifier, createState } from './pkce';
import type { AccountSession, AccountSessionStore, StoredAccessToken } from './sessionStore';
import { SignInCancelledError, type SignInSurface } from './signInSurface';
import { authorityFailure, failure, type SignedInAccount, type SignInResult } from './signInResult';

export const TRANSACTION_KEY = 'korvo.auth.tx';
const DEFAULT_LIFETIME_SECONDS = 900;

interface SignInTransaction {
  verifier: string;
  state: string;
  resource: string;
}

export interface AccountSignInClientOptions {
  authority: string;
  clientId: string;
  redirectUri: string;
  postLogoutRedirectUri: string;
  store: AccountSessionStore;
  browser: SignInSurface;
  transactionStorage?: Storage;
  fetchFn?: TokenFetch;
  clockSkewSeconds?: number;
  now?: () => number;
}

interface ExchangeParameters {
  grant_type: 'authorization_code' | 'refresh_token';
  code?: string;
  refresh_token?: string;
  redirect_uri?: string;
  code_verifier?: string;
  scopes?: string[];
}

type Endpoint = 'authorize' | 'token' | 'logout';

function queryString(parameters: [string, string][]): string {
  return parameters
    .map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(value)}`)
    .join('&');
}

/** The payload of a JWT, unverified; an undecodable token has no claims. */
export function unverifiedClaims(token: string | undefined): Record<string, unknown> {
  const payload = token?.split('.')[1];
  if (!payload) return {};
  try {
    const claims: unknown = JSON.parse(base64urlDecodeText(payload));
    return typeof claims === 'object' && claims !== null ? (claims as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

export function accountOf(session: AccountSession): SignedInAccount {
  const account: SignedInAccount = {
    id: session.accountId,
    authority: session.authority,
    emailVerified: session.emailVerified,
  };
  if (session.email !== undefined) account.email = session.email;
  if (session.displayName !== undefined) account.displayName = session.displayName;
  return account;
}

function succeeded(
  session: AccountSession,
  resource: string,
  token: StoredAccessToken,
): SignInResult {
  const result: SignInResult = {
    status: 'succeeded',
    account: accountOf(session),
    credential: {
      type: 'accessToken',
      secret: token.secret,
      target: resource,
      scopes: token.scopes,
      expiresOnMs: token.expiresAtMs,
    },
  };
  if (session.idToken !== undefined) result.idToken = session.idToken;
  return result;
}

export class AccountSignInClient {
  private readonly transactions: Storage;
  private readonly fetchFn: TokenFetch;
  private readonly clockSkewMs: number;
  private readonly now: () => number;

  constructor(private readonly options: AccountSignInClientOptions) {
    this.transactions = options.transactionStorage ?? localStorage;
    this.fetchFn = options.fetchFn ?? accountTokenFetch;
    this.clockSkewMs = (options.clockSkewSeconds ?? 30) * 1000;
    this.now = options.now ?? Date.now;
  }

  endpoint(name: Endpoint): string {
    return `${this.options.authority.replace(/\/+$/, '')}/connect/${name}`;
  }

  discoverAccounts(): SignedInAccount[] {
    return Object.values(this.options.store.load()).map(accountOf);
  }

  async signInInteractively(
    resource: string,
    scopes: string[],
    prompt?: string,
  ): Promise<SignInResult> {
    const transaction: SignInTransaction = {
      verifier: createCodeVerifier(),
      state: createState(),
      resource,
    };
    this.transactions.setItem(TRANSACTION_KEY, JSON.stringify(transaction));
    const parameters: [string, string][] = [
      ['response_type', 'code'],
      ['client_id', this.options.clientId],
      ['redirect_uri', this.options.redirectUri],
      ['scope', scopes.join(' ')],
      ['state', transaction.state],
      ['code_challenge', await codeChallenge(transaction.verifier)],
      ['code_challenge_method', 'S256'],
    ];
    if (prompt !== undefined) parameters.push(['prompt', prompt]);
    let callbackUrl: string;
    try {
      callbackUrl = await this.options.browser.authenticate(
        `${this.endpoint('authorize')}?${queryString(parameters)}`,
      );
    } catch (error) {
      if (error instanceof SignInCancelledError) return failure('userCanceled', error.message);
      return failure('unexpected', error instanceof Error ? error.message : String(error));
    }
    return (
      (await this.handleRedirectCallback(callbackUrl)) ??
      failure('unexpected', 'The sign-in surface returned a URL that is not a callback.')
    );
  }

  /** None when the URL carries neither `code` nor `error`. */
  async handleRedirectCallback(url: string): Promise<SignInResult | null> {
    let query: URLSearchParams;
    try {
      query = new URL(url).searchParams;
    } catch {
      return null;
    }
    const error = query.get('error');
    const code = query.get('code');
    if (error === null && code === null) return null;

    const transaction = this.takeTransaction();
    if (error !== null) {
      return authorityFailure(error, query.get('error_description') ?? '');
    }
    if (!transaction) {
      return failure('invalidRequest', 'There is no sign-in in progress for this callback.');
    }
    if (transaction.state !== query.get('state')) {
      return failure(
        'invalidRequest',
        'The sign-in callback did not match the request that started it.',
      );
    }
    return this.exchange(
      {
        grant_type: 'authorization_code',
        code: code ?? '',
        redirect_uri: this.options.redirectUri,
        code_verifier: transaction.verifier,
      },
      transaction.resource,
      undefined,
    );
  }

  async acquireTokenSilently(
    resource: string,
    scopes: string[],
    accountId?: string,
  ): Promise<SignInResult> {
    const sessions = Object.values(this.options.store.load());
    const session =
      accountId !== undefined
        ? sessions.find((candidate) => candidate.accountId === accountId)
        : sessions.length === 1
          ? sessions[0]
          : undefined;
    if (!session) return failure('noAccountFound', 'No account is signed in in this browser.');

    const cached = session.accessTokens[resource];
    if (cached && this.now() < cached.expiresAtMs - this.clockSkewMs) {
      return succeeded(session, resource, cached);
    }
    if (session.refreshToken === undefined) {
      return failure(
        'interactionRequired',
        'The cached token expired and there is nothing to refresh with.',
      );
    }
    return this.exchange(
      { grant_type: 'refresh_token', refresh_token: session.refreshToken, scopes },
      resource,
      session,
    );
  }

  async signOut(accountId: string): Promise<void> {
    const session = this.options.store.load()[accountId];
    this.options.store.remove(accountId);
    const parameters: [string, string][] = [['client_id', this.options.clientId]];
    if (session?.idToken !== undefined) parameters.push(['id_token_hint', session.idToken]);
    parameters.push(['post_logout_redirect_uri', this.options.postLogoutRedirectUri]);
    await this.options.browser.signOut(`${this.endpoint('logout')}?${queryString(parameters)}`);
  }

  private takeTransaction(): SignInTransaction | undefined {
    const stored = this.transactions.getItem(TRANSACTION_KEY);
    this.transactions.removeItem(TRANSACTION_KEY);
    if (stored === null) return undefined;
    try {
      const value = JSON.parse(stored) as Partial<SignInTransaction> | null;
      if (typeof value?.verifier !== 'string' || typeof value.state !== 'string') return undefined;
      if (typeof value.resource !== 'string') return undefined;
      return { verifier: value.verifier, state: value.state, resource: value.resource };
    } catch {
      return undefined;
    }
  }

  private async exchange(
    parameters: ExchangeParameters,
    resource: string,
    earlier: AccountSession | undefined,
  ): Promise<SignInResult> {
    const form = new URLSearchParams();
    form.append('grant_type', parameters.grant_type);
    if (parameters.code !== undefined) form.append('code', parameters.code);
    if (parameters.refresh_token !== undefined)
      form.append('refresh_token', parameters.refresh_token);
    if (parameters.redirect_uri !== undefined) form.append('redirect_uri', parameters.redirect_uri);
    form.append('client_id', this.options.clientId);
    if (parameters.code_verifier !== undefined)
      form.append('code_verifier', parameters.code_verifier);
    if (parameters.scopes?.length) form.append('scope', parameters.scopes.join(' '));

    let response: Response;
    let bodyText: string;
    try {
      response = await this.fetchFn(this.endpoint('token'), {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: form.toString(),
      });
      bodyText = await response.text();
    } catch (error) {
      const message =
        error instanceof Error && error.message ? error.message : 'The authority is unreachable.';
      return failure('networkError', message, true);
    }

    const body = parseObject(bodyText);
    if (response.status < 200 || response.status > 299) {
      const description =
        text(body.error_description) ?? `The token endpoint returned ${response.status}.`;
      // The refresh token is bound to another installation key (another page replaced it):
      // no retry can succeed, only a new sign-in.
      if (parameters.grant_type === 'refresh_token' && body.error === 'invalid_dpop_proof')
        return failure('interactionRequired', description, false, 'invalid_dpop_proof');
      return authorityFailure(text(body.error), description);
    }
    const secret = text(body.access_token);
    if (secret === undefined)
      return failure('unexpected', 'The token endpoint returned no access token.');

    const lifetime =
      typeof body.expires_in === 'number' ? body.expires_in : DEFAULT_LIFETIME_SECONDS;
    const token: StoredAccessToken = {
      secret,
      expiresAtMs: this.now() + lifetime * 1000,
      scopes: (text(body.scope) ?? '').split(' ').filter((scope) => scope !== ''),
    };
    const session = this.mergeSession(body, resource, token, earlier);
    if (!session)
      return failure(
        'unexpected',
        'The authority returned no id_token, so the account is unknown.',
      );
    this.options.store.save(session);
    return succeeded(session, resource, token);
  }

  private mergeSession(
    body: Record<string, unknown>,
    resource: string,
    token: StoredAccessToken,
    earlier: AccountSession | undefined,
  ): AccountSession | undefined {
    const idToken = text(body.id_token) ?? earlier?.idToken;
    const claims = unverifiedClaims(idToken);
    const accountId = text(claims.sub) ?? earlier?.accountId;
    if (accountId === undefined) return undefined;
    const session: AccountSession = {
      accountId,
      authority: this.options.authority,
      emailVerified:
        typeof claims.email_verified === 'boolean'
          ? claims.email_verified
          : (earlier?.emailVerified ?? false),
      accessTokens: { ...earlier?.accessTokens, [resource]: token },
    };
    const email = text(claims.email) ?? earlier?.email;
    const displayName = text(claims.name) ?? earlier?.displayName;
    const refreshToken = text(body.refresh_token) ?? earlier?.refreshToken;
    if (email !== undefined) session.email = email;
    if (displayName !== undefined) session.displayName = displayName;
    if (refreshToken !== undefined) session.refreshToken = refreshToken;
    if (idToken !== undefined) session.idToken = idToken;
    return session;
  }
}

function parseObject(bodyText: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(bodyText);
    return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}
