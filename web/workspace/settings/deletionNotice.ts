// The message about a remote deletion left over, shown until the user acknowledges it: a
// toast would be gone before the reader has understood that the service still holds data.
import { create } from 'zustand';
import type { DeletionNotice } from '../../service/dataDeletionCleanup';

export const useDeletionNotice = create<{ notice: DeletionNotice | null }>()(() => ({
  notice: null,
}));

export function showDeletionNotice(notice: DeletionNotice): void {
  useDeletionNotice.setState({ notice });
}
