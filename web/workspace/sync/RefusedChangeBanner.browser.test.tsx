// The refused-change banner in real Chromium over the page's own database: it shows the
// service's reason for a parked change, and "Discard my change" takes the change out.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { page, userEvent } from 'vitest/browser';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import '../../assets/app.css';
import { vault } from '../../store/vault';
import { NotSyncedBadge } from './NotSyncedBadge';
import { RefusedChangeBanner } from './RefusedChangeBanner';

beforeAll(async () => {
  await page.viewport(900, 600);
});
afterEach(cleanup);

describe('RefusedChangeBanner', () => {
  it('shows the reason and discards the change', async () => {
    await vault.putOutboxEntry({
      opId: 'op-refused',
      noteId: 'n-refused',
      at: 1,
      // A create the service refused: discarding it needs no answer from the service.
      kind: 'note-create',
      notebookId: null,
      title: 'A title far too long',
      contentMarkdown: 'kept text',
      format: 'md',
      refused: { status: 400, message: 'The title is too long.' },
    });
    render(
      <QueryClientProvider client={new QueryClient()}>
        <div className="w-[640px] bg-page p-2">
          <div className="flex items-center gap-2 px-4 text-ink">
            A title far too long <NotSyncedBadge reason="The title is too long." />
          </div>
          <RefusedChangeBanner noteId="n-refused" />
          <RefusedChangeBanner noteId="n-fine" />
        </div>
      </QueryClientProvider>,
    );
    expect(await screen.findByText('Reason: The title is too long.')).toBeTruthy();
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    await page.screenshot({ path: '../../../build/screenshots/sync-refused-banner.png' });

    await userEvent.click(screen.getByText('Discard my change'));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(await vault.listOutbox()).toEqual([]);
  });
});
