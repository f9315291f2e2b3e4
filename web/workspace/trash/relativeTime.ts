// How long ago (or until) a moment is, in words, shared by the trash and the version history.
import { formatDistance } from 'date-fns';
import { zhCN } from 'date-fns/locale';

/** English unless the language is "zh"; the empty string for a timestamp that cannot be read. */
export function relativeTime(
  timestamp: string,
  language: string,
  now: number = Date.now(),
): string {
  const time = Date.parse(timestamp);
  if (Number.isNaN(time)) return '';
  return formatDistance(time, now, {
    addSuffix: true,
    ...(language === 'zh' ? { locale: zhCN } : {}),
  });
}
