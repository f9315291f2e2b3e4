// The settings and account panel, opened through the shared settingsOpen flag.
export function SettingsPanel() {
  return null;
}
