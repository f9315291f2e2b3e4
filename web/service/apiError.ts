// The one error type of a failed service request. Screens show `message` as it stands,
// so it is either the service's own text or one of the request layer's fixed texts.

/** The service's current copy of a record, sent back with a 409 conflict. */
export type ServiceRecord = Record<string, unknown> & { id: string };

export interface ApiErrorDetails {
  code?: string;
  needVerify?: boolean;
  conflict?: ServiceRecord;
}

export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly status: number;
  readonly code?: string;
  readonly needVerify?: boolean;
  readonly conflict?: ServiceRecord;

  constructor(status: number, message: string, details: ApiErrorDetails = {}) {
    super(message);
    this.status = status;
    if (details.code !== undefined) this.code = details.code;
    if (details.needVerify !== undefined) this.needVerify = details.needVerify;
    if (details.conflict !== undefined) this.conflict = details.conflict;
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Builds the error for a failed response from its status, a fallback message and the
 * body text: a JSON body's `error`, `code` and `needVerify` take precedence, and on a
 * 409 a body with an `id` is the service's note. A body that is not JSON keeps the fallback.
 */
export function apiErrorFromBody(status: number, fallback: string, bodyText: string): ApiError {
  let body: unknown;
  try {
    body = JSON.parse(bodyText);
  } catch {
    return new ApiError(status, fallback);
  }
  if (!isObject(body)) return new ApiError(status, fallback);
  const details: ApiErrorDetails = {};
  if (typeof body.code === 'string') details.code = body.code;
  if (typeof body.needVerify === 'boolean') details.needVerify = body.needVerify;
  if (status === 409 && typeof body.id === 'string') details.conflict = body as ServiceRecord;
  const message = typeof body.error === 'string' && body.error !== '' ? body.error : fallback;
  return new ApiError(status, message, details);
}

/** Reads a failed response's body (best effort) and shapes it into an `ApiError`. */
export async function apiErrorFromResponse(
  response: Response,
  fallback: string,
): Promise<ApiError> {
  let text = '';
  try {
    text = await response.text();
  } catch {
    // An unreadable body leaves the fixed message in place.
  }
  return apiErrorFromBody(response.status, fallback, text);
}
