// Export and deletion of everything, opened through the shared dataManagementOpen flag.
export function DataManagementDialog() {
  return null;
}
