// The kit's share of the workspace state: the toast on screen and the question on screen.
import { create } from 'zustand';

export type ConfirmTone = 'danger';

export interface ConfirmOptions {
  /** Texts are shown as given: callers translate them. */
  title: string;
  message?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  tone?: ConfirmTone;
}

export interface PromptOptions extends ConfirmOptions {
  initial?: string;
  placeholder?: string;
}

export interface ConfirmRequest extends ConfirmOptions {
  id: number;
  prompt?: { initial: string; placeholder: string };
  /** The confirmed text (empty for a plain confirmation), or null when cancelled. */
  settle: (result: string | null) => void;
}

interface KitState {
  toastMessage: string | null;
  confirmRequest: ConfirmRequest | null;
}

export const useKitStore = create<KitState>()(() => ({
  toastMessage: null,
  confirmRequest: null,
}));
