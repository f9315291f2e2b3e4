// The rendered preview. It renders the text at a lower priority than typing, so a large note
// never holds up a keystroke; until it has caught up with a newly loaded note an overlay
// covers it.
import { memo, startTransition, useDeferredValue, useEffect, useState } from 'react';
import { MarkdownView } from '../../editor/MarkdownView';
import { useI18n } from '../../prefs/i18n';
import { Spinner } from './Spinner';

const NOTHING_SHOWN = { noteId: '', text: '' };

const Viewer = memo(function Viewer({ content }: { content: string }) {
  return <MarkdownView content={content} />;
});

/** Above this length a preview render costs more than a keystroke may wait. */
export const LARGE_PREVIEW_LENGTH = 20_000;
/** How long typing in a large note must pause before the preview follows. */
export const LARGE_PREVIEW_QUIET_MS = 300;

export function PreviewColumn({ noteId, text }: { noteId: string; text: string }) {
  const { t } = useI18n();
  const [latest, setLatest] = useState({ noteId, text });
  // A large note's preview follows once typing pauses, so rendering it never sits between two
  // keystrokes; a newly loaded note is rendered at once.
  useEffect(() => {
    const delay =
      noteId === latest.noteId && text.length > LARGE_PREVIEW_LENGTH ? LARGE_PREVIEW_QUIET_MS : 0;
    const timer = setTimeout(() => startTransition(() => setLatest({ noteId, text })), delay);
    return () => clearTimeout(timer);
  }, [noteId, text, latest.noteId]);
  const shown = useDeferredValue(latest, NOTHING_SHOWN);
  // A newly loaded note shows the overlay until the preview holds its text.
  const rendering = shown.noteId !== noteId;

  return (
    <div className="relative min-h-0 flex-1">
      {/* Its own layer, contained: a keystroke beside it neither repaints the rendered note nor
          hit-tests its many boxes when the pointer's hover is brought up to date. */}
      <div className="h-full overflow-y-auto px-5 pt-2 pb-24 [contain:strict] [scrollbar-gutter:stable] [will-change:transform] md:px-6 md:pt-4 md:pb-32">
        <div className="mx-auto max-w-[var(--note-measure)]">
          <Viewer content={shown.text} />
        </div>
      </div>
      {rendering ? (
        <div
          className="absolute inset-0 flex items-center justify-center gap-2 bg-page text-[13px] text-ink-subtle"
          style={{ animation: 'scrim-in 200ms ease-out 120ms both' }}
        >
          <Spinner size={16} />
          {t('editor.rendering')}
        </div>
      ) : null}
    </div>
  );
}
