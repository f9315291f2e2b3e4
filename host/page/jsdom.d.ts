// The part of jsdom's API the page-script tests use (the package ships no types).
declare module 'jsdom' {
  export class VirtualConsole {
    on(event: 'jsdomError', listener: (error: Error) => void): this;
  }
  export class JSDOM {
    constructor(
      html: string,
      options?: { runScripts?: 'outside-only' | 'dangerously'; virtualConsole?: VirtualConsole },
    );
    readonly window: Window & typeof globalThis;
  }
}
