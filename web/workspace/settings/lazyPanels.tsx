// The settings panel and the data-management dialog load the first time they open: neither
// is part of the first render, and together they are a large share of the workspace's code.
import { lazy, Suspense } from 'react';
import { useUiFlags } from '../../prefs/ui-flags';

const SettingsPanel = lazy(() =>
  import('./SettingsPanel').then((module) => ({ default: module.SettingsPanel })),
);
const DataManagementDialog = lazy(() =>
  import('./DataManagementDialog').then((module) => ({ default: module.DataManagementDialog })),
);

export function LazySettingsPanel() {
  const open = useUiFlags((flags) => flags.settingsOpen);
  return open ? (
    <Suspense fallback={null}>
      <SettingsPanel />
    </Suspense>
  ) : null;
}

export function LazyDataManagementDialog() {
  const open = useUiFlags((flags) => flags.dataManagementOpen);
  return open ? (
    <Suspense fallback={null}>
      <DataManagementDialog />
    </Suspense>
  ) : null;
}
