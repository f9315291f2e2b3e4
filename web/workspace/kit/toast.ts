import { useKitStore } from './kit-store';

export const TOAST_MS = 3000;

/**
 * Shows a message for three seconds. A newer, different message is not cut short by an older
 * timer; the same text shown again still leaves three seconds after it first appeared.
 */
export function showToast(message: string): void {
  useKitStore.setState({ toastMessage: message });
  setTimeout(() => {
    if (useKitStore.getState().toastMessage === message) {
      useKitStore.setState({ toastMessage: null });
    }
  }, TOAST_MS);
}
