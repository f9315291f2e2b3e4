import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { authState } from '../../identity/authState';
import { useUiFlags } from '../../prefs/ui-flags';
import type { ExportProgress } from '../../service/dataExportHost';
import { DataManagementDialog } from './DataManagementDialog';

// The export as the desktop host runs it: progress while it streams, and the export's own
// call ending as a dismissed dialog does once it is cancelled.
const host = vi.hoisted(() => ({
  cancels: 0,
  end: (error: unknown): void => void error,
}));
vi.mock('./pageDataManagement', () => ({
  exportFromPage: (onProgress: (progress: ExportProgress) => void) =>
    new Promise<void>((_resolve, reject) => {
      onProgress({ received: 0, total: null });
      onProgress({ received: 3 << 20, total: null });
      host.end = reject;
    }),
  cancelExportFromPage: async () => {
    host.cancels += 1;
    host.end(new DOMException('The export was cancelled.', 'AbortError'));
  },
  deleteEverythingFromPage: async () => {},
}));

afterEach(() => {
  cleanup();
  useUiFlags.getState().setDataManagementOpen(false);
});

describe('the data-management dialog', () => {
  it('cancels an export while it streams and goes back to its first state', async () => {
    authState.setState({ user: { id: 'u1', email: 'ada@example.com' } });
    useUiFlags.getState().setDataManagementOpen(true);
    render(<DataManagementDialog />);
    const exportButton = screen.getByRole('button', { name: 'Export' });

    await act(async () => fireEvent.click(exportButton));
    expect(screen.getByRole('progressbar')).toBeTruthy();
    expect(screen.getByText('3.0 MB received')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Exporting…' })).toHaveProperty('disabled', true);

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' })));
    expect(host.cancels).toBe(1);
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Cancel' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Export' })).toHaveProperty('disabled', false);
  });
});
