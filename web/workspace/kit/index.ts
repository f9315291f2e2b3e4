// The UI kit every workspace screen draws with.
export { ActionButton, type ActionButtonProps, type ActionTone } from './ActionButton';
export { generatedAvatar } from './avatar';
export { holdBackLayer } from './back-layer';
export { confirm, prompt } from './confirm';
export { ConfirmHost } from './ConfirmHost';
export { Dialog, DialogFooter, type DialogLayer, type DialogProps } from './Dialog';
export { EmptyState, type EmptyStateProps } from './EmptyState';
export { Icon, type IconName, type IconProps } from './Icon';
export {
  useKitStore,
  type ConfirmOptions,
  type ConfirmRequest,
  type PromptOptions,
} from './kit-store';
export { ActionRow, RadioRow, TrailingActionRow, TreePickRow } from './rows';
export { showToast, TOAST_MS } from './toast';
export { ThemeToggle } from './ThemeToggle';
export { ToastHost } from './ToastHost';
export { useBackLayer } from './useBackLayer';
