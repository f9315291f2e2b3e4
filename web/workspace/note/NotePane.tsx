// The note pane: the selected note in its editor or preview, or the block for no note.
import { useEffect, useRef, type ReactNode } from 'react';
import { MarkdownView } from '../../editor/MarkdownView';
import { editorSplitPreference, usePreference, useUiFlags } from '../../prefs';
import { useI18n } from '../../prefs/i18n';
import { requestSync } from '../../store/sync';
import { showToast, useBackLayer } from '../kit';
import { useWideLayout } from '../useWideLayout';
import { useWorkspace } from '../workspaceStore';
import { changeNoteElsewhere } from './elsewhere';
import { HistoryPanel } from './HistoryPanel';
import { LazyNoteEditor } from './LazyNoteEditor';
import { MarkdownArea } from './MarkdownArea';
import { NoNotePane } from './NoNotePane';
import { appendImage } from './markdownImages';
import { RefusedChangeBanner } from '../sync';
import { NoteTopBar } from './NoteTopBar';
import { uploadFailureMessage, uploadImage } from './pageServices';
import { PreviewColumn } from './PreviewColumn';
import { SplitDivider, clampSplit } from './SplitDivider';
import { useConflictPrompt } from './useConflictPrompt';
import type { NoteSession } from './noteSession';
import { FRESH_FOCUS_MS, useNoteSession, useSessionText } from './useNoteSession';

export function NotePane() {
  const { t } = useI18n();
  const wide = useWideLayout();
  const { session, screen, ops, queryClient, note, loading } = useNoteSession();
  const viewMode = useWorkspace((state) => state.viewMode);
  const fullscreen = useWorkspace((state) => state.fullscreen);
  const mobilePane = useWorkspace((state) => state.mobilePane);
  const setWorkspace = useWorkspace((state) => state.set);
  const historyOpen = useUiFlags((state) => state.historyOpen);
  const setHistoryOpen = useUiFlags((state) => state.setHistoryOpen);
  const [split, setSplit] = usePreference(editorSplitPreference);
  const bodyRef = useRef<HTMLDivElement>(null);
  const areaRef = useRef<HTMLTextAreaElement>(null);
  const noteId = screen.noteId;

  useConflictPrompt(session, noteId, ops);

  // A newly loaded note opens for editing when it is empty, else in its preview.
  useEffect(() => {
    if (noteId === null) return;
    const text = session.getSnapshot().text;
    useWorkspace.getState().set({ viewMode: text.trim() === '' ? 'edit' : 'preview' });
    if (useWorkspace.getState().freshNoteId !== noteId) return;
    const timer = setTimeout(() => {
      const surface =
        areaRef.current ?? bodyRef.current?.querySelector<HTMLElement>('[contenteditable="true"]');
      surface?.focus();
    }, FRESH_FOCUS_MS);
    return () => clearTimeout(timer);
  }, [noteId, session]);

  const back = () => {
    session.leave();
    setWorkspace({ mobilePane: 'notes' });
  };
  useBackLayer(!wide && mobilePane === 'editor', back);

  /** Applies a late change to the note on screen, or to its stored content once the user left. */
  const changeNote = (id: string, change: (text: string) => string) => {
    const onScreen = session.textOf(id);
    if (onScreen !== null) {
      session.setText(change(onScreen));
      return;
    }
    const saving = changeNoteElsewhere(queryClient, session.saveElsewhere, id, change);
    if (saving === null) return;
    if (useWorkspace.getState().freshNoteId === id) setWorkspace({ freshNoteId: null });
    void saving.then(() => requestSync());
  };

  const failureMessage = (error: unknown) =>
    uploadFailureMessage(error, t('editor.imageUploadFailed'));

  if (noteId === null || note === null)
    return <NoNotePane wide={wide} state={loading ? 'loading' : 'empty'} onBack={back} />;

  const markdown = note.format === 'md';
  const mode = !wide && viewMode === 'split' ? 'edit' : viewMode;
  const area = (text: string) => (
    <MarkdownArea
      noteId={noteId}
      text={text}
      markdown={markdown}
      replaced={screen.replaced}
      onChange={session.setText}
      changeNote={changeNote}
      upload={uploadImage}
      failureMessage={failureMessage}
      areaRef={areaRef}
    />
  );

  let body;
  if (!markdown && mode !== 'preview') {
    // The rich editor shows its own text and reads the note's only when it is created (again
    // for each replacement from outside), so typing in it renders nothing here: React saves
    // the focused editing surface's selection before each commit, by walking the note's
    // elements up to the caret, which cost a long note more than the keystroke itself.
    body = (
      <LazyNoteEditor
        key={`${noteId}:${screen.replaced}`}
        value={session.getSnapshot().text}
        onChange={session.setText}
        placeholder={t('editor.textEditor')}
        onUploadImage={(file, onSuccess, onFailure) => {
          const id = noteId;
          uploadImage(file).then(
            (url) => {
              if (session.textOf(id) !== null) onSuccess(url);
              else changeNote(id, (content) => appendImage(content, url));
            },
            (error: unknown) => {
              onFailure();
              showToast(failureMessage(error));
            },
          );
        }}
      />
    );
  } else if (mode === 'edit') {
    body = <WithText session={session} show={area} />;
  } else if (mode === 'preview') {
    body = (
      <WithText
        session={session}
        show={(text) =>
          markdown ? (
            <PreviewColumn noteId={noteId} text={text} />
          ) : (
            <div className="h-full overflow-y-auto px-5 pt-2 pb-24 md:px-6 md:pt-4 md:pb-32">
              <div className="mx-auto max-w-[var(--note-measure)]">
                <MarkdownView content={text} />
              </div>
            </div>
          )
        }
      />
    );
  } else {
    const ratio = clampSplit(split);
    body = (
      <WithText
        session={session}
        show={(text) => (
          <>
            <div className="min-h-0 min-w-0" style={{ flexBasis: `${ratio * 100}%`, flexGrow: 0 }}>
              {area(text)}
            </div>
            <SplitDivider onRatio={setSplit} />
            <div className="flex min-h-0 min-w-0 flex-1 flex-col">
              <PreviewColumn noteId={noteId} text={text} />
            </div>
          </>
        )}
      />
    );
  }

  return (
    <div
      data-note-pane={noteId}
      className={`flex h-full min-w-0 flex-1 flex-col ${wide ? 'bg-page' : 'bg-panel'}`}
    >
      <NoteTopBar
        wide={wide}
        title={note.title}
        markdown={markdown}
        viewMode={viewMode}
        fullscreen={fullscreen}
        status={screen.status}
        onBack={back}
        onViewMode={(next) => setWorkspace({ viewMode: next })}
        onFullscreen={() => setWorkspace({ fullscreen: !fullscreen })}
        onHistory={() => setHistoryOpen(true)}
        onRetry={session.retry}
      />
      <RefusedChangeBanner
        noteId={noteId}
        onSavedAsNew={(saved) => setWorkspace({ selectedNoteId: saved.id })}
      />
      <div ref={bodyRef} className="flex min-h-0 flex-1">
        {body}
      </div>
      {historyOpen ? (
        <HistoryPanel
          noteId={noteId}
          session={session}
          ops={ops}
          onClose={() => setHistoryOpen(false)}
        />
      ) : null}
    </div>
  );
}

/** Shows the note's text through `show`, again at each change of it. */
function WithText({ session, show }: { session: NoteSession; show: (text: string) => ReactNode }) {
  return show(useSessionText(session));
}
