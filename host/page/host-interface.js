// The desktop host's interface in its own pages: `window.__KORVO_HOST__` (commands, host
// events, the HTTP client) over WebKit's script message channel, and the drag region of the
// frameless window. The host places this script, before any of the page's own scripts, only in
// the top frame of pages it serves from its own origin.
/* global window, fetch, queueMicrotask, btoa, atob, HTMLElement */
(() => {
  'use strict';

  const channel = window.webkit?.messageHandlers?.korvoHost;
  if (!channel || window.__KORVO_HOST__) return;

  // Response bodies stream through this private-scheme address rather than as messages.
  const BODY_URL = 'korvo://localhost/__host/http/';
  const DRAG_MARKER = 'data-korvo-drag-region';

  // Every message is JSON text; the host answers each one through the promise postMessage
  // returns. A refusal arrives as an Error or a bare text, and leaves here as an Error.
  async function post(message) {
    try {
      return await channel.postMessage(JSON.stringify(message));
    } catch (error) {
      const text = typeof error === 'string' ? error : (error?.message ?? String(error));
      throw new Error(text);
    }
  }

  // --- host events ---------------------------------------------------------------------------

  const handlers = new Map();
  let nextHandler = 0;

  async function listen(event, handler) {
    if (typeof event !== 'string' || typeof handler !== 'function') {
      throw new TypeError('listen needs an event name and a handler');
    }
    const id = ++nextHandler;
    handlers.set(id, { event, handler });
    try {
      await post({ kind: 'listen', event, handler: id });
    } catch (error) {
      handlers.delete(id);
      throw error;
    }
    let removed = false;
    return async () => {
      if (removed) return;
      removed = true;
      handlers.delete(id);
      await post({ kind: 'unlisten', event, handler: id });
    };
  }

  // The host calls this with {event, handlers, payload}. A handler that throws must not keep
  // the others from hearing the event, so its error is rethrown on its own.
  function deliver(message) {
    for (const id of message.handlers) {
      const subscription = handlers.get(id);
      if (!subscription || subscription.event !== message.event) continue;
      try {
        subscription.handler(message.payload);
      } catch (error) {
        queueMicrotask(() => {
          throw error;
        });
      }
    }
  }

  // --- the HTTP client -----------------------------------------------------------------------

  function toBase64(bytes) {
    let binary = '';
    for (let start = 0; start < bytes.length; start += 0x8000) {
      binary += String.fromCharCode(...bytes.subarray(start, start + 0x8000));
    }
    return btoa(binary);
  }

  function fromBase64(text) {
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  }

  const bodies = new Map(); // body id → promise of its stream reader
  const inlineBodies = new Map(); // body id → a small body that came with its head

  function bodyReader(bodyId) {
    let reader = bodies.get(bodyId);
    if (!reader) {
      reader = fetch(BODY_URL + String(bodyId)).then((response) => {
        if (!response.ok || !response.body) throw new Error('the response body is unavailable');
        return response.body.getReader();
      });
      bodies.set(bodyId, reader);
    }
    return reader;
  }

  const http = Object.freeze({
    open(request) {
      return post({
        kind: 'http.open',
        method: request.method,
        url: request.url,
        headers: request.headers,
        body: request.body ? toBase64(request.body) : null,
        maxRedirections: request.maxRedirections,
      });
    },
    async send(requestId) {
      const head = await post({ kind: 'http.send', id: requestId });
      if (typeof head.body === 'string') {
        inlineBodies.set(head.bodyId, fromBase64(head.body));
        delete head.body;
      }
      return head;
    },
    async read(bodyId) {
      const whole = inlineBodies.get(bodyId);
      if (whole) {
        inlineBodies.delete(bodyId);
        return { chunk: whole, done: true };
      }
      try {
        const { value, done } = await (await bodyReader(bodyId)).read();
        if (done) bodies.delete(bodyId);
        return { chunk: value ?? new Uint8Array(0), done };
      } catch (error) {
        bodies.delete(bodyId);
        throw error;
      }
    },
    async cancel(requestId) {
      await post({ kind: 'http.cancel', id: requestId });
    },
    async cancelBody(bodyId) {
      inlineBodies.delete(bodyId);
      const reader = bodies.get(bodyId);
      bodies.delete(bodyId);
      if (reader) reader.then((r) => r.cancel()).catch(() => {});
      await post({ kind: 'http.cancelBody', id: bodyId });
    },
  });

  // --- the drag region -----------------------------------------------------------------------

  const CLICKABLE_TAGS = new Set([
    'A',
    'BUTTON',
    'INPUT',
    'SELECT',
    'TEXTAREA',
    'LABEL',
    'SUMMARY',
  ]);
  const CLICKABLE_ROLES = new Set([
    'button',
    'link',
    'menuitem',
    'tab',
    'checkbox',
    'radio',
    'switch',
    'option',
  ]);

  function clickable(element) {
    if (CLICKABLE_TAGS.has(element.tagName)) return true;
    const editable = element.getAttribute('contenteditable');
    if (editable !== null && editable !== 'false') return true;
    const tabIndex = element.getAttribute('tabindex');
    if (tabIndex !== null && tabIndex !== '-1') return true;
    return CLICKABLE_ROLES.has(element.getAttribute('role') ?? '');
  }

  // Whether a press on `pressed`, whose event path (innermost first) is `path`, drags the
  // window.
  function dragDecision(path, pressed) {
    for (const element of path) {
      if (!(element instanceof HTMLElement)) continue;
      const marker = element.getAttribute(DRAG_MARKER);
      if (marker === null) {
        if (clickable(element)) return false;
        continue;
      }
      if (marker === 'false') return false;
      if (marker === 'deep') return true;
      if (marker === '' || marker === 'true') return element === pressed;
      return false;
    }
    return false;
  }

  function onPress(event) {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!dragDecision(event.composedPath(), event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const request =
      event.detail === 1
        ? post({ kind: 'drag.start' })
        : post({ kind: 'invoke', command: 'win_toggle_maximize', args: {} });
    request.catch(() => {});
  }

  // --- installation --------------------------------------------------------------------------

  const host = Object.freeze({
    invoke(command, args) {
      return post({ kind: 'invoke', command, args: args ?? {} });
    },
    listen,
    http,
  });
  const fixed = { enumerable: false, configurable: false, writable: false };
  Object.defineProperty(window, '__KORVO_HOST__', { ...fixed, value: host });
  Object.defineProperty(window, '__KORVO_HOST_DELIVER__', { ...fixed, value: deliver });
  // Capturing on the window lets a drag press be stopped before the page's own handlers see it.
  window.addEventListener('mousedown', onPress, true);
})();
