// An image reference whose address is a local object URL: a picture still uploading.
const BLOB_IMAGE = /!\[(?:\\.|[^\]\\])*\]\(blob:(?:\\.|[^)\\])*\)/g;

/** Markdown without images that are still uploading, which must never be stored. */
export function stripBlobImages(markdown: string): string {
  if (!markdown.includes('](blob:')) return markdown;
  return markdown.replace(BLOB_IMAGE, '').replace(/^\n+|\n+$/g, '');
}
