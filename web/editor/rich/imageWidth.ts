const WIDTH_SUFFIX = /#w=\d+$/;

/** The source without its width suffix. */
export function withoutWidth(src: string): string {
  return src.replace(WIDTH_SUFFIX, '');
}

/** The source with the width suffix of `from` (when it has one) put on `address`. */
export function keepWidth(address: string, from: string): string {
  const suffix = WIDTH_SUFFIX.exec(from)?.[0] ?? '';
  return withoutWidth(address) + suffix;
}

export const MIN_IMAGE_WIDTH = 64;

/** The width a drag gives: never below the minimum, in whole pixels. */
export function draggedWidth(startWidth: number, distance: number): number {
  return Math.max(MIN_IMAGE_WIDTH, Math.round(startWidth + distance));
}
