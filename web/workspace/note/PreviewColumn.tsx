// The rendered preview. It renders the text at a lower priority than typing, so a large note
// never holds up a keystroke; until it has caught up with a newly loaded note an overlay
// covers it.
import { memo, useDeferredValue, useMemo } from 'react';
import { MarkdownView } from '../../editor/MarkdownView';
import { useI18n } from '../../prefs/i18n';
import { Spinner } from './Spinner';

const NOTHING_SHOWN = { noteId: '', text: '' };

const Viewer = memo(function Viewer({ content }: { content: string }) {
  return <MarkdownView content={content} />;
});

export function PreviewColumn({ noteId, text }: { noteId: string; text: string }) {
  const { t } = useI18n();
  const current = useMemo(() => ({ noteId, text }), [noteId, text]);
  const shown = useDeferredValue(current, NOTHING_SHOWN);
  // A newly loaded note shows the overlay until the preview holds its text.
  const rendering = shown.noteId !== noteId;

  return (
    <div className="relative min-h-0 flex-1">
      <div className="h-full overflow-y-auto px-5 pt-2 pb-24 [scrollbar-gutter:stable] md:px-6 md:pt-4 md:pb-32">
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
