// The last line of defence: a rendering error anywhere replaces the whole tree with a panel
// that offers a reload. Its texts stay English so it works even when the catalogue is broken.
import { Component, type ErrorInfo, type ReactNode } from 'react';

interface Props {
  children: ReactNode;
}

interface State {
  failed: boolean;
}

export class ErrorBoundary extends Component<Props, State> {
  override state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('Unhandled UI error:', error, info.componentStack);
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <main className="flex min-h-dvh items-center justify-center bg-canvas px-5 text-ink">
        <section className="flex max-w-sm flex-col items-center gap-3 text-center">
          <svg
            width="40"
            height="40"
            viewBox="0 0 24 24"
            fill="none"
            stroke="currentColor"
            strokeWidth="2"
            strokeLinecap="round"
            strokeLinejoin="round"
            aria-hidden="true"
            className="text-danger"
          >
            <path d="M12 3.5L2.5 20h19zM12 10v4.5M12 17.5h.01" />
          </svg>
          <h1 className="font-serif text-xl font-semibold">Something went wrong</h1>
          <p className="text-sm text-ink-muted">
            The app hit an unexpected error. Reloading usually fixes it — your notes are safe on the
            server.
          </p>
          <button
            type="button"
            onClick={() => window.location.reload()}
            className="mt-2 rounded-[var(--m-r-control)] bg-brand-500 px-4 py-2 text-sm font-medium text-white hover:bg-brand-600"
          >
            Reload app
          </button>
        </section>
      </main>
    );
  }
}
