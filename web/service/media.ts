// Images of notes: resolving their sources, loading them through the local cache, and the
// display steps image elements share. The editor's image node and the viewer import from here.
export { clearMediaCache, type MediaRecord } from './mediaCache';
export { useMediaImage, type MediaImageDisplay } from './mediaImage';
export { loadImageObjectUrl, mediaRecordKey } from './mediaLoader';
export {
  currentApiOrigin,
  imageWidthFromSrc,
  isPrivateUploadUrl,
  isServiceUploadUrl,
  isUploadUrlOf,
  resolveImageSrc,
  resolvePublicImageSrc,
} from './mediaSources';
