import { useKitStore } from './kit-store';

/** The toast region; the workspace root renders it once. */
export function ToastHost() {
  const message = useKitStore((state) => state.toastMessage);
  return (
    <div
      role="status"
      aria-live="polite"
      className="pointer-events-none fixed inset-x-4 bottom-[calc(env(safe-area-inset-bottom)+5.25rem)] z-50 flex justify-center md:bottom-6"
    >
      {message === null ? null : (
        <div className="max-w-full rounded-card bg-ink px-4 py-2.5 text-sm text-canvas shadow-pop">
          {message}
        </div>
      )}
    </div>
  );
}
