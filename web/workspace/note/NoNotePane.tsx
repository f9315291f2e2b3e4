// The note pane without a note on screen: nothing selected, the note being read, or the note
// screen's code that could not be loaded.
import { useI18n } from '../../prefs/i18n';
import { Icon } from '../kit';
import { LoadFailed } from '../lazyLoad';
import { Spinner } from './Spinner';

export type NoNoteState = 'empty' | 'loading' | { failed: () => void };

export function NoNotePane({
  wide,
  state,
  onBack,
}: {
  wide: boolean;
  state: NoNoteState;
  onBack: () => void;
}) {
  const { t } = useI18n();
  let body;
  if (state === 'loading')
    body = (
      <div className="flex flex-1 items-center justify-center">
        <Spinner size={20} />
      </div>
    );
  else if (state === 'empty')
    body = (
      <div className="flex flex-1 flex-col items-center justify-center px-8 pb-16 text-center">
        <div className="flex h-20 w-20 items-center justify-center rounded-[24px] bg-selected text-accent">
          <Icon name="pencil" size={30} />
        </div>
        <h2 className="mt-5 font-serif text-xl font-semibold text-ink">
          {t('editor.noNoteTitle')}
        </h2>
        <p className="mt-1.5 max-w-[20rem] text-sm text-ink-muted">{t('editor.noNoteSub')}</p>
      </div>
    );
  else body = <LoadFailed message={t('editor.loadFailed')} onRetry={state.failed} />;
  return (
    <div
      data-note-pane=""
      className={`relative flex h-full min-w-0 flex-1 flex-col ${wide ? 'bg-page' : 'bg-panel'}`}
    >
      {wide ? null : (
        <button
          type="button"
          aria-label={t('editor.back')}
          title={t('editor.back')}
          onClick={onBack}
          className="press absolute top-2 left-1.5 flex h-10 w-10 items-center justify-center rounded-full text-ink hover:bg-muted"
        >
          <Icon name="arrowLeft" size={20} />
        </button>
      )}
      {body}
    </div>
  );
}
