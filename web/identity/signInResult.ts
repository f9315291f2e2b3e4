// The outcome of every sign-in client operation, and the authority's error codes mapped
// onto it.

export type SignInStatus =
  | 'succeeded'
  | 'interactionRequired'
  | 'userCanceled'
  | 'invalidRequest'
  | 'serverError'
  | 'unexpected'
  | 'networkError'
  | 'noAccountFound';

export type FailureStatus = Exclude<SignInStatus, 'succeeded'>;

export interface SignInError {
  status: FailureStatus;
  code?: string;
  description: string;
  retryable: boolean;
}

export interface SignedInAccount {
  id: string;
  authority: string;
  email?: string;
  displayName?: string;
  emailVerified: boolean;
}

export interface AccessTokenCredential {
  type: 'accessToken';
  secret: string;
  target: string;
  scopes: string[];
  expiresOnMs: number;
}

export type SignInResult =
  | {
      status: 'succeeded';
      account: SignedInAccount;
      credential: AccessTokenCredential;
      idToken?: string;
    }
  | { status: FailureStatus; error: SignInError };

const AUTHORITY_ERRORS: Record<string, FailureStatus> = {
  interaction_required: 'interactionRequired',
  login_required: 'interactionRequired',
  consent_required: 'interactionRequired',
  account_selection_required: 'interactionRequired',
  invalid_grant: 'interactionRequired',
  access_denied: 'userCanceled',
  invalid_request: 'invalidRequest',
  invalid_client: 'invalidRequest',
  unauthorized_client: 'invalidRequest',
  unsupported_grant_type: 'invalidRequest',
  invalid_scope: 'invalidRequest',
  server_error: 'serverError',
  temporarily_unavailable: 'serverError',
};

export function failure(
  status: FailureStatus,
  description: string,
  retryable = false,
  code?: string,
): SignInResult {
  const error: SignInError = { status, description, retryable };
  if (code !== undefined) error.code = code;
  return { status, error };
}

/** An `error` value of a callback or a token response, as a failed result. */
export function authorityFailure(code: string | undefined, description: string): SignInResult {
  const status =
    (code !== undefined && Object.hasOwn(AUTHORITY_ERRORS, code) && AUTHORITY_ERRORS[code]) ||
    'unexpected';
  return failure(status, description, status === 'serverError', code);
}
