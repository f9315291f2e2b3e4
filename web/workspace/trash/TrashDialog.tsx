// The trash as a dialog (narrow layout), opened through the shared trashOpen flag.
export function TrashDialog() {
  return null;
}
