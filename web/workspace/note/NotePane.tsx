// The note pane: the selected note in its editor or preview, or the block for no note.
import { useEffect, useRef } from 'react';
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
import { FRESH_FOCUS_MS, useNoteSession } from './useNoteSession';

export function NotePane() {
  const { t } = useI18n();
  const wide = useWideLayout();
  const { session, snapshot, ops, queryClient, note, loading } = useNoteSession();
  const viewMode = useWorkspace((state) => state.viewMode);
  const fullscreen = useWorkspace((state) => state.fullscreen);
  const mobilePane = useWorkspace((state) => state.mobilePane);
  const setWorkspace = useWorkspace((state) => state.set);
  const historyOpen = useUiFlags((state) => state.historyOpen);
  const setHistoryOpen = useUiFlags((state) => state.setHistoryOpen);
  const [split, setSplit] = usePreference(editorSplitPreference);
  const bodyRef = useRef<HTMLDivElement>(null);
  const areaRef = useRef<HTMLTextAreaElement>(null);
  const noteId = snapshot.noteId;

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
  const text = snapshot.text;
  const mode = !wide && viewMode === 'split' ? 'edit' : viewMode;
  const area = (
    <MarkdownArea
      noteId={noteId}
      text={text}
      markdown={markdown}
      replaced={snapshot.replaced}
      onChange={session.setText}
      changeNote={changeNote}
      upload={uploadImage}
      failureMessage={failureMessage}
      areaRef={areaRef}
    />
  );

  let body;
  if (!markdown && mode !== 'preview') {
    body = (
      <LazyNoteEditor
        key={`${noteId}:${snapshot.replaced}`}
        value={text}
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
    body = area;
  } else if (mode === 'preview') {
    body = markdown ? (
      <PreviewColumn noteId={noteId} text={text} />
    ) : (
      <div className="h-full overflow-y-auto px-5 pt-2 pb-24 md:px-6 md:pt-4 md:pb-32">
        <div className="mx-auto max-w-[var(--note-measure)]">
          <MarkdownView content={text} />
        </div>
      </div>
    );
  } else {
    const ratio = clampSplit(split);
    body = (
      <>
        <div className="min-h-0 min-w-0" style={{ flexBasis: `${ratio * 100}%`, flexGrow: 0 }}>
          {area}
        </div>
        <SplitDivider onRatio={setSplit} />
        <div className="flex min-h-0 min-w-0 flex-1 flex-col">
          <PreviewColumn noteId={noteId} text={text} />
        </div>
      </>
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
        status={snapshot.status}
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
