// Where the authority's pages open: the host's sign-in webview on the desktop, the
// page itself in a browser.

/** The user closed the sign-in page: not a failure worth showing. */
export class SignInCancelledError extends Error {
  constructor() {
    super('Sign-in was cancelled.');
    this.name = 'SignInCancelledError';
  }
}

export interface SignInSurface {
  /** Opens the authorize URL and resolves with the full callback URL. */
  authenticate(authorizeUrl: string): Promise<string>;
  signOut(logoutUrl: string): Promise<void>;
}

/** Browser surface: the page leaves for the authority; the callback page finishes the sign-in. */
export class RedirectSignInSurface implements SignInSurface {
  constructor(
    private readonly navigate: (url: string) => void = (url) => window.location.assign(url),
  ) {}

  authenticate(authorizeUrl: string): Promise<string> {
    this.navigate(authorizeUrl);
    return new Promise<string>(() => {});
  }

  async signOut(logoutUrl: string): Promise<void> {
    this.navigate(logoutUrl);
  }
}
