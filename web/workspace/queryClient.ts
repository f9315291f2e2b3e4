// The one query cache of the page. Lists come from the local database and are refreshed by
// explicit invalidation (sync, note changes), so nothing goes stale by age, is retried or is
// refetched on focus.
import { QueryClient } from '@tanstack/react-query';

export const UNUSED_QUERY_LIFETIME_MS = 30 * 60 * 1000;

export function createAppQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: Infinity,
        gcTime: UNUSED_QUERY_LIFETIME_MS,
        retry: 0,
        refetchOnWindowFocus: false,
        // The data comes from this device first: a browser that believes it is offline must not
        // hold a read of the local database back.
        networkMode: 'offlineFirst',
      },
    },
  });
}
