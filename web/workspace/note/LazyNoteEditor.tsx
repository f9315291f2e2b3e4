// The rich editor with its editing engine and Markdown conversion is the largest piece of the
// app; it loads when the first "txt" note opens, so the first render stays small.
import type { NoteEditorProps } from '../../editor/NoteEditor';
import { useI18n } from '../../prefs/i18n';
import { LoadFailed, loadOnce, useLoaded } from '../lazyLoad';
import { Spinner } from './Spinner';

const loadEditor = loadOnce(() => import('../../editor/NoteEditor').then((m) => m.NoteEditor));

export function LazyNoteEditor(props: NoteEditorProps) {
  const { t } = useI18n();
  const [editor, retry] = useLoaded(loadEditor);
  if (editor === 'failed') return <LoadFailed message={t('editor.loadFailed')} onRetry={retry} />;
  if (typeof editor === 'string')
    return (
      <div className="flex flex-1 items-center justify-center" aria-busy="true">
        <Spinner size={20} />
      </div>
    );
  const NoteEditor = editor.loaded;
  return <NoteEditor {...props} />;
}
