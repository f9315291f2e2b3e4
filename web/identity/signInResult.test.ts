import { describe, expect, it } from 'vitest';
import { authorityFailure } from './signInResult';

describe('authority error codes', () => {
  it.each([
    ['interaction_required', 'interactionRequired', false],
    ['login_required', 'interactionRequired', false],
    ['consent_required', 'interactionRequired', false],
    ['account_selection_required', 'interactionRequired', false],
    ['invalid_grant', 'interactionRequired', false],
    ['access_denied', 'userCanceled', false],
    ['invalid_request', 'invalidRequest', false],
    ['invalid_client', 'invalidRequest', false],
    ['unauthorized_client', 'invalidRequest', false],
    ['unsupported_grant_type', 'invalidRequest', false],
    ['invalid_scope', 'invalidRequest', false],
    ['server_error', 'serverError', true],
    ['temporarily_unavailable', 'serverError', true],
    ['slow_down', 'unexpected', false],
    ['toString', 'unexpected', false],
    [undefined, 'unexpected', false],
  ])('maps %s to %s', (code, status, retryable) => {
    const result = authorityFailure(code, 'why');
    expect(result.status).toBe(status);
    expect(result.status !== 'succeeded' && result.error).toEqual({
      status,
      description: 'why',
      retryable,
      ...(code === undefined ? {} : { code }),
    });
  });
});
