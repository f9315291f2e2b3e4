// A start address carrying "settings=data" (from the account centre) opens data management
// for the signed-in account; the parameters are always cleaned away so a reload does not
// reopen it, and a link meant for another account opens nothing.

export interface DataManagementLink {
  /** The address without "settings" and "account_id", or null when there was no link. */
  cleanedUrl: string | null;
  open: boolean;
}

export function readDataManagementLink(href: string, userId: string): DataManagementLink {
  const url = new URL(href);
  if (url.searchParams.get('settings') !== 'data') return { cleanedUrl: null, open: false };
  const open = url.searchParams.get('account_id') === userId;
  url.searchParams.delete('settings');
  url.searchParams.delete('account_id');
  return { cleanedUrl: `${url.pathname}${url.search}${url.hash}`, open };
}
