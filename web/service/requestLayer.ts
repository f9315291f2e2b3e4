// Assembles the request functions over one environment: the page's (requests.ts) or a
// test's. Each function reads the environment afresh on every call.

import { createNoteApi } from './noteApi';
import { createNoteFetch } from './noteFetch';
import { createAccountRequest, createNoteRequest, createRequestJson } from './request';
import { createGetNoteRequestContext, noteApiBase } from './requestContext';
import type { RequestEnv } from './requestEnv';

export function createRequestLayer(env: RequestEnv) {
  const noteFetch = createNoteFetch(env);
  const getNoteRequestContext = createGetNoteRequestContext(env);
  const requestJson = createRequestJson(env, noteFetch);
  const noteRequest = createNoteRequest(getNoteRequestContext, requestJson);
  const accountRequest = createAccountRequest(env, requestJson);
  const noteApi = createNoteApi({ noteRequest, accountRequest, getNoteRequestContext, noteFetch });
  return {
    noteFetch,
    getNoteRequestContext,
    requestJson,
    noteRequest,
    accountRequest,
    noteApi,
    noteApiBase: (serviceUrl: string) => noteApiBase(serviceUrl, env),
  };
}

export type RequestLayer = ReturnType<typeof createRequestLayer>;
