// The one use the Direct tests make of the ws package (which ships no types): a client socket
// that behaves as the browser's, events included.
declare module 'ws' {
  export default class WebSocket extends EventTarget {
    constructor(url: string);
    readonly readyState: number;
    send(data: string): void;
    close(code?: number, reason?: string): void;
  }
}
