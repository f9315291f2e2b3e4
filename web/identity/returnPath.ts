// Where a sign-in returns to: only the data-management deep link survives it,
// every other address goes back to the start page.

export function signInReturnPath(pageAddress: string): string {
  const query = new URL(pageAddress).searchParams;
  if (query.get('settings') !== 'data') return '/';
  const accountId = query.get('account_id');
  return accountId ? `/?settings=data&account_id=${encodeURIComponent(accountId)}` : '/';
}
