// The account sessions in local storage, shared by every tab and window of the origin.

export interface StoredAccessToken {
  secret: string;
  expiresAtMs: number;
  scopes: string[];
}

export interface AccountSession {
  accountId: string;
  authority: string;
  email?: string;
  displayName?: string;
  emailVerified: boolean;
  refreshToken?: string;
  idToken?: string;
  accessTokens: Record<string, StoredAccessToken>;
}

export const SESSIONS_KEY = 'korvo.auth.sessions';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isSession(value: unknown): value is AccountSession {
  return isRecord(value) && typeof value.accountId === 'string' && isRecord(value.accessTokens);
}

export class AccountSessionStore {
  constructor(private readonly storage: Storage = localStorage) {}

  /** A missing or unparsable value, and entries that are not sessions, read as absent. */
  load(): Record<string, AccountSession> {
    let parsed: unknown;
    try {
      parsed = JSON.parse(this.storage.getItem(SESSIONS_KEY) ?? '{}');
    } catch {
      return {};
    }
    if (!isRecord(parsed)) return {};
    const sessions: Record<string, AccountSession> = {};
    for (const [id, session] of Object.entries(parsed)) {
      if (isSession(session)) sessions[id] = session;
    }
    return sessions;
  }

  save(session: AccountSession): void {
    this.write({ ...this.load(), [session.accountId]: session });
  }

  remove(accountId: string): void {
    this.write(Object.fromEntries(Object.entries(this.load()).filter(([id]) => id !== accountId)));
  }

  hasAny(): boolean {
    return Object.keys(this.load()).length > 0;
  }

  clear(): void {
    this.storage.removeItem(SESSIONS_KEY);
  }

  /** The account of the only stored session; none when there are zero or several. */
  signedInAccountId(): string | null {
    const ids = Object.values(this.load()).map((session) => session.accountId);
    return ids.length === 1 ? (ids[0] ?? null) : null;
  }

  private write(sessions: Record<string, AccountSession>): void {
    this.storage.setItem(SESSIONS_KEY, JSON.stringify(sessions));
  }
}
