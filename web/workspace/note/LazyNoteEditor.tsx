// The rich editor with its editing engine and Markdown conversion is the largest piece of the
// app; it loads when the first "txt" note opens, so the first render stays small. In the
// browser the code comes from the service that served the page, so a load that fails (the
// service away) offers another try instead of taking the app down.
import { useEffect, useState, type ComponentType } from 'react';
import type { NoteEditorProps } from '../../editor/NoteEditor';
import { useI18n } from '../../prefs/i18n';
import { Spinner } from './Spinner';

type Editor = ComponentType<NoteEditorProps>;

let loading: Promise<Editor> | undefined;

function loadEditor(): Promise<Editor> {
  loading ??= import('../../editor/NoteEditor').then(
    (module) => module.NoteEditor,
    (error: unknown) => {
      loading = undefined;
      throw error;
    },
  );
  return loading;
}

export function LazyNoteEditor(props: NoteEditorProps) {
  const { t } = useI18n();
  const [editor, setEditor] = useState<{ component: Editor } | 'failed' | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let cancelled = false;
    loadEditor().then(
      (component) => !cancelled && setEditor({ component }),
      () => !cancelled && setEditor('failed'),
    );
    return () => {
      cancelled = true;
    };
  }, [attempt]);

  if (editor === null)
    return (
      <div className="flex flex-1 items-center justify-center" aria-busy="true">
        <Spinner size={20} />
      </div>
    );
  if (editor === 'failed')
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-3 text-sm text-ink-muted">
        <p role="alert">{t('editor.loadFailed')}</p>
        <button
          type="button"
          className="rounded-[var(--m-r-control)] px-3 py-1.5 text-accent hover:bg-muted"
          onClick={() => {
            setEditor(null);
            setAttempt((n) => n + 1);
          }}
        >
          {t('editor.retrySave')}
        </button>
      </div>
    );
  const NoteEditor = editor.component;
  return <NoteEditor {...props} />;
}
