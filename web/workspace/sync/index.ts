// The pieces that show a change the note service refused; the list and the note screen place them.
export { NotSyncedBadge, type NotSyncedBadgeProps } from './NotSyncedBadge';
export { RefusedChangeBanner, type RefusedChangeBannerProps } from './RefusedChangeBanner';
export { useRefusedChanges } from './useRefusedChanges';
export { NoteSyncMark } from './NoteSyncMark';
