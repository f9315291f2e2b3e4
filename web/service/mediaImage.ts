// How an image element shows a note's image source: the resolved address at once (nothing
// for a private upload, which the element cannot load itself), then the loaded copy. The
// object URL shown is released when the source changes and when the element goes away.
import { useEffect, useState } from 'react';
import { loadImageObjectUrl } from './mediaLoader';
import { imageWidthFromSrc, isPrivateUploadUrl, resolveImageSrc } from './mediaSources';

export interface MediaImageDisplay {
  /** What the element shows now; undefined shows nothing. */
  src: string | undefined;
  /** The display width in CSS pixels the editor chose. */
  width: number | undefined;
}

export function useMediaImage(source: string): MediaImageDisplay {
  const resolved = resolveImageSrc(source);
  const [loaded, setLoaded] = useState<{ for: string; url: string }>();

  useEffect(() => {
    let current = true;
    let shown: string | undefined;
    void loadImageObjectUrl(resolved).then((url) => {
      if (url === undefined) return;
      if (!current) {
        URL.revokeObjectURL(url);
        return;
      }
      shown = url;
      setLoaded({ for: resolved, url });
    });
    return () => {
      current = false;
      if (shown !== undefined) URL.revokeObjectURL(shown);
    };
  }, [resolved]);

  const first = resolved === '' || isPrivateUploadUrl(resolved) ? undefined : resolved;
  return {
    src: loaded?.for === resolved ? loaded.url : first,
    width: imageWidthFromSrc(source),
  };
}
