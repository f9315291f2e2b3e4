// One Direct request from start to end: discovery, token, status, socket, handshake and the
// exchange, with the periodic status re-check beside it. Nothing but the status key set
// outlives the request.
import type { InstallationKey } from '../../identity/installationKey';
import { discoverDirectInstances, type DirectInstance } from '../directInstances';
import type { DirectFetch, FetchLike } from '../requestEnv';
import { carryRequest, type DirectRequest } from './exchange';
import { encodeForm } from './formBody';
import { runHandshake } from './handshake';
import { verifyInstanceStatus } from './instanceStatus';
import { AbortedError, closeIfOpen, receiveOuter, type DirectSocket } from './outerMessages';
import {
  CloseCode,
  DIRECT_PROTOCOL_VERSION,
  DirectMessage,
  SESSION_PATH,
  STATUS_RECHECK_MS,
} from './protocol';
import type { StatusKeySet } from './statusKeys';
import { exchangeDirectToken, jwtClaims, type DpopProofMaker } from './tokenExchange';

export interface DirectChannelDeps {
  publicNoteApi: string;
  controlFetch: FetchLike;
  statusKeys: StatusKeySet;
  installationKey(): Promise<InstallationKey>;
  createDpopProof: DpopProofMaker;
  /** May first prepare what the platform needs to reach `url` (the desktop host's trust). */
  openSocket(url: string): DirectSocket | Promise<DirectSocket>;
}

const STRIPPED_HEADERS = new Set(['authorization', 'cookie', 'host', 'content-length']);

const trimSlash = (url: string) => url.replace(/\/+$/, '');

async function readRequest(url: URL, init: RequestInit): Promise<DirectRequest> {
  // A form is encoded here: WebKit cannot read a form holding a file into bytes.
  const form = init.body instanceof FormData ? await encodeForm(init.body) : null;
  // The signal is watched by the session itself; reading the body must not depend on it.
  const request = new Request(url, {
    ...init,
    ...(form ? { body: form.body } : {}),
    signal: null,
  });
  const headers: Record<string, string> = {};
  request.headers.forEach((value, name) => {
    if (!STRIPPED_HEADERS.has(name.toLowerCase())) headers[name.toLowerCase()] = value;
  });
  if (form) headers['content-type'] = form.contentType;
  const method = request.method.toUpperCase();
  const body =
    method === 'GET' || method === 'HEAD'
      ? new Uint8Array()
      : new Uint8Array(await request.arrayBuffer());
  return { method, pathAndQuery: url.pathname + url.search, headers, body };
}

function waitForOpen(socket: DirectSocket, signal: AbortSignal | undefined): Promise<void> {
  return new Promise((resolve, reject) => {
    const settle = (done: () => void) => {
      socket.removeEventListener('open', onOpen);
      socket.removeEventListener('error', onError);
      socket.removeEventListener('close', onError);
      signal?.removeEventListener('abort', onAbort);
      done();
    };
    const onOpen = () => settle(resolve);
    const onError = () => settle(() => reject(new Error(DirectMessage.webSocketFailed)));
    const onAbort = () =>
      settle(() => {
        closeIfOpen(socket, CloseCode.requestAborted);
        reject(new AbortedError());
      });
    socket.addEventListener('open', onOpen);
    socket.addEventListener('error', onError);
    socket.addEventListener('close', onError);
    signal?.addEventListener('abort', onAbort);
    if (signal?.aborted) onAbort();
  });
}

export function createDirectFetch(deps: DirectChannelDeps): DirectFetch {
  const checkStatus = async (
    instance: DirectInstance,
    accountId: string,
    noteAccessToken: string,
  ) => {
    const response = await deps.controlFetch(
      `${deps.publicNoteApi}/direct/instances/${encodeURIComponent(instance.id)}/status`,
      { headers: { Authorization: `Bearer ${noteAccessToken}` }, redirect: 'error' },
    );
    if (!response.ok) throw new Error(DirectMessage.noLongerActive);
    let body: Record<string, unknown> = {};
    try {
      body = ((await response.json()) as Record<string, unknown> | null) ?? {};
    } catch {
      // an unreadable answer is a changed instance below
    }
    if (
      body.epoch !== instance.epoch ||
      body.active !== true ||
      typeof body.instanceStatus !== 'string'
    )
      throw new Error(DirectMessage.epochChanged);
    await verifyInstanceStatus(body.instanceStatus, instance, accountId, deps.statusKeys);
  };

  return async (url, init, accountId, noteAccessToken, boundServiceUrl) => {
    const instances = await discoverDirectInstances(
      deps.controlFetch,
      accountId,
      async () => noteAccessToken,
      () => accountId,
    );
    const instance = instances.find(
      (candidate) => trimSlash(candidate.baseUrl) === trimSlash(boundServiceUrl),
    );
    if (!instance) throw new Error(DirectMessage.notAssigned);
    if (instance.protocolVersion !== DIRECT_PROTOCOL_VERSION || instance.status !== 'ready')
      throw new Error(DirectMessage.unsupportedProtocol);

    const key = await deps.installationKey();
    const token = await exchangeDirectToken(
      deps.controlFetch,
      deps.publicNoteApi,
      deps.createDpopProof,
      instance,
      accountId,
      noteAccessToken,
      key,
    );
    await verifyInstanceStatus(token.instanceStatus, instance, accountId, deps.statusKeys);

    const target = new URL(url);
    if (
      target.protocol !== 'https:' ||
      target.host.toLowerCase() !== instance.hostname.toLowerCase()
    )
      throw new Error(DirectMessage.wrongHostname);
    const request = await readRequest(target, init);
    const signal = init.signal ?? undefined;

    const socket = await deps.openSocket(`wss://${instance.hostname}${SESSION_PATH}`);
    const receiver = receiveOuter(socket, signal);
    let timer: ReturnType<typeof setInterval> | undefined;
    let finished = false;
    const finish = () => {
      if (finished) return;
      finished = true;
      clearInterval(timer);
      receiver.detach();
      socket.removeEventListener('close', finish);
      signal?.removeEventListener('abort', finish);
      closeIfOpen(socket, CloseCode.done);
    };
    // An abort or a closed socket ends the exchange at once, even when the caller no longer
    // reads the body: otherwise the status re-check would go on for the rest of the page. The
    // receiver listens first, so it has already closed with 4000 or kept the failure (and any
    // messages still queued) for a later read.
    socket.addEventListener('close', finish);
    signal?.addEventListener('abort', finish);

    try {
      await waitForOpen(socket, signal);
      const tokenJti = jwtClaims(token.accessToken).jti;
      if (typeof tokenJti !== 'string' || tokenJti === '')
        throw new Error(DirectMessage.jtiMissing);
      const session = await runHandshake(socket, receiver, {
        instance,
        accountId,
        accessToken: token.accessToken,
        tokenJti,
        instanceStatus: token.instanceStatus,
        thumbprint: key.thumbprint,
        createDpopProof: deps.createDpopProof,
      });
      if (signal?.aborted) {
        closeIfOpen(socket, CloseCode.requestAborted);
        throw new AbortedError();
      }
      // A socket that closed during the handshake's last step has ended the exchange already;
      // carrying the request then reports how it closed.
      if (!finished)
        timer = setInterval(() => {
          checkStatus(instance, accountId, noteAccessToken).catch(() =>
            closeIfOpen(socket, CloseCode.instanceStatusChanged),
          );
        }, STATUS_RECHECK_MS);
      return await carryRequest(socket, receiver, session, request, finish);
    } catch (error) {
      finish();
      throw error;
    }
  };
}
