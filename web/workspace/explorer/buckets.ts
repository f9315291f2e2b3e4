// The date buckets of the Recent list, in local time with weeks starting on Monday.

export type Bucket = 'today' | 'yesterday' | 'thisWeek' | 'lastWeek' | 'earlier';

export const BUCKETS: readonly Bucket[] = ['today', 'yesterday', 'thisWeek', 'lastWeek', 'earlier'];

export interface BucketBounds {
  today: number;
  yesterday: number;
  thisWeek: number;
  lastWeek: number;
}

/** Local midnights; day arithmetic goes through the calendar so daylight-saving days are whole. */
export function bucketBounds(now: number): BucketBounds {
  const date = new Date(now);
  const y = date.getFullYear();
  const m = date.getMonth();
  const d = date.getDate();
  const sinceMonday = (date.getDay() + 6) % 7;
  return {
    today: new Date(y, m, d).getTime(),
    yesterday: new Date(y, m, d - 1).getTime(),
    thisWeek: new Date(y, m, d - sinceMonday).getTime(),
    lastWeek: new Date(y, m, d - sinceMonday - 7).getTime(),
  };
}

/** `time` in milliseconds, NaN when the date could not be read. Future dates count as today. */
export function bucketOf(time: number, bounds: BucketBounds): Bucket {
  if (Number.isNaN(time)) return 'earlier';
  if (time >= bounds.today) return 'today';
  if (time >= bounds.yesterday) return 'yesterday';
  if (time >= bounds.thisWeek) return 'thisWeek';
  if (time >= bounds.lastWeek) return 'lastWeek';
  return 'earlier';
}

export interface BucketGroup<T> {
  bucket: Bucket;
  items: T[];
}

/** The non-empty buckets in their fixed order, each keeping the items' order. */
export function groupByBucket<T extends { time: number }>(
  items: readonly T[],
  now: number,
): BucketGroup<T>[] {
  const bounds = bucketBounds(now);
  const groups = new Map<Bucket, T[]>(BUCKETS.map((bucket) => [bucket, []]));
  for (const item of items) groups.get(bucketOf(item.time, bounds))?.push(item);
  return BUCKETS.flatMap((bucket) => {
    const bucketItems = groups.get(bucket) ?? [];
    return bucketItems.length > 0 ? [{ bucket, items: bucketItems }] : [];
  });
}
