// The host HTTP client behind the page's standard fetch interface: the request goes
// to the host, the response body streams back in chunks.
import type { HostFetchInit, HostHttp } from './hostBridge';

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);
const REDIRECT_STATUSES = new Set([301, 302, 303, 307, 308]);

function cancelled(): DOMException {
  return new DOMException('Request cancelled', 'AbortError');
}

export async function fetchThroughHost(
  http: HostHttp,
  input: RequestInfo | URL,
  init: HostFetchInit,
): Promise<Response> {
  const { maxRedirections, ...requestInit } = init;
  const request = new Request(input, requestInit);
  const signal = init.signal ?? request.signal;
  if (signal.aborted) throw cancelled();
  const body = request.body ? new Uint8Array(await request.arrayBuffer()) : null;
  const requestId = await http.open({
    method: request.method,
    url: request.url,
    headers: [...request.headers],
    body,
    maxRedirections: maxRedirections ?? (request.redirect === 'follow' ? 20 : 0),
  });

  let bodyId: number | undefined;
  let onAbort: () => void = () => {};
  const aborted = new Promise<never>((_, reject) => {
    onAbort = () => {
      reject(cancelled());
      void (bodyId === undefined ? http.cancel(requestId) : http.cancelBody(bodyId)).catch(
        () => {},
      );
    };
  });
  aborted.catch(() => {});
  signal.addEventListener('abort', onAbort, { once: true });
  const release = () => signal.removeEventListener('abort', onAbort);

  try {
    const head = await Promise.race([http.send(requestId), aborted]);
    bodyId = head.bodyId;
    const headers = new Headers();
    for (const [name, value] of head.headers) headers.append(name, value);

    if (
      request.redirect === 'error' &&
      REDIRECT_STATUSES.has(head.status) &&
      headers.has('location')
    ) {
      release();
      await http.cancelBody(head.bodyId).catch(() => {});
      throw new TypeError('Redirects are refused.');
    }

    const noBody = NULL_BODY_STATUSES.has(head.status) || request.method === 'HEAD';
    if (noBody) {
      release();
      await http.cancelBody(head.bodyId).catch(() => {});
    }
    const stream = noBody ? null : bodyStream(http, head.bodyId, aborted, release);
    return buildResponse(stream, head.status, head.statusText, headers, head.url);
  } catch (error) {
    release();
    throw error;
  }
}

function bodyStream(
  http: HostHttp,
  bodyId: number,
  aborted: Promise<never>,
  release: () => void,
): ReadableStream<Uint8Array> {
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      try {
        const { chunk, done } = await Promise.race([http.read(bodyId), aborted]);
        if (chunk.byteLength > 0) controller.enqueue(chunk);
        if (done) {
          release();
          controller.close();
        }
      } catch (error) {
        release();
        controller.error(error);
      }
    },
    async cancel() {
      release();
      await http.cancelBody(bodyId).catch(() => {});
    },
  });
}

// The standard constructor refuses informational statuses and leaves `url` empty,
// so both are set on the instance after it is built.
function buildResponse(
  body: ReadableStream<Uint8Array> | null,
  status: number,
  statusText: string,
  headers: Headers,
  url: string,
): Response {
  const constructible = status >= 200 && status <= 599;
  const response = new Response(body, {
    status: constructible ? status : 200,
    statusText,
    headers,
  });
  if (!constructible) {
    Object.defineProperty(response, 'status', { value: status });
    Object.defineProperty(response, 'ok', { value: false });
  }
  Object.defineProperty(response, 'url', { value: url });
  return response;
}
