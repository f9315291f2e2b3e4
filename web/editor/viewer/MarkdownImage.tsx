// An image of a note: shown through the media store, so that uploads of a private service
// appear and every image is kept in the local cache.
import { useMediaImage } from '../../service/media';

export interface MarkdownImageProps {
  src: string;
  alt: string;
  title?: string | undefined;
}

export function MarkdownImage({ src, alt, title }: MarkdownImageProps) {
  const shown = useMediaImage(src);
  return (
    <img
      src={shown.src}
      alt={alt}
      title={title}
      width={shown.width}
      referrerPolicy="no-referrer"
      loading="lazy"
    />
  );
}
