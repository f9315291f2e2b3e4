// The page script that sets theme and language before a load. The language goes into the
// stored profile too: the app takes the profile's language whenever a page starts signed in.
export const SET_PREFERENCES = `
  const [theme, locale] = arguments;
  localStorage.setItem('korvonote.theme', JSON.stringify(theme));
  localStorage.setItem('korvo:locale', JSON.stringify(locale));
  const profile = JSON.parse(localStorage.getItem('korvonote.user') || 'null');
  if (profile) localStorage.setItem('korvonote.user', JSON.stringify({ ...profile, locale }));`;
