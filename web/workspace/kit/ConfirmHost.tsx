// Shows the confirm or prompt request on screen. Escape, the scrim, the cancel button and the
// back action cancel. Enter activates the focused button of the dialog, so that Enter on
// "Cancel" of a destructive question never confirms it; with the focus anywhere else (the
// prompt's field, the page beneath) Enter confirms, except for a blank prompt.
import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../../prefs/i18n';
import { ActionButton } from './ActionButton';
import { Dialog, DialogFooter } from './Dialog';
import { useKitStore, type ConfirmRequest } from './kit-store';
import { useBackLayer } from './useBackLayer';

export function ConfirmHost() {
  const request = useKitStore((state) => state.confirmRequest);
  // A new request id starts the dialog afresh: its field, its focus, its back layer.
  return request ? <ConfirmDialog key={request.id} request={request} /> : null;
}

function ConfirmDialog({ request }: { request: ConfirmRequest }) {
  const { t } = useI18n();
  const [text, setText] = useState(request.prompt?.initial ?? '');
  const fieldRef = useRef<HTMLInputElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const isPrompt = request.prompt !== undefined;
  const blocked = isPrompt && text.trim() === '';

  const cancel = () => request.settle(null);
  const accept = () => {
    if (!blocked) request.settle(isPrompt ? text.trim() : '');
  };

  useEffect(() => {
    if (isPrompt) {
      fieldRef.current?.focus();
      fieldRef.current?.select();
    } else {
      confirmRef.current?.focus();
    }
  }, [isPrompt]);

  useBackLayer(true, cancel);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // Enter also ends an input-method composition; that one is not an answer.
      if (event.isComposing) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        request.settle(null);
      } else if (event.key === 'Enter') {
        event.preventDefault();
        if (document.activeElement === cancelRef.current) request.settle(null);
        else if (!blocked) request.settle(isPrompt ? text.trim() : '');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [request, blocked, isPrompt, text]);

  return (
    <Dialog
      title={request.title}
      onClose={cancel}
      labelledBy="confirm-title"
      bodyClassName="px-5"
      footer={
        <DialogFooter>
          <ActionButton ref={cancelRef} tone="neutral" onClick={cancel}>
            {request.cancelLabel ?? t('common.cancel')}
          </ActionButton>
          <ActionButton
            ref={confirmRef}
            tone={request.tone === 'danger' ? 'danger' : 'primary'}
            disabled={blocked}
            onClick={accept}
          >
            {request.confirmLabel ?? t('common.confirm')}
          </ActionButton>
        </DialogFooter>
      }
    >
      {request.message ? (
        <p className="text-sm leading-5 text-ink-muted">{request.message}</p>
      ) : null}
      {request.prompt ? (
        <input
          ref={fieldRef}
          value={text}
          onChange={(event) => setText(event.target.value)}
          aria-label={request.title}
          placeholder={request.prompt.placeholder}
          spellCheck={false}
          autoComplete="off"
          className={`h-14 w-full rounded-control bg-canvas px-3.5 text-base text-ink outline-none placeholder:text-ink-subtle focus:ring-2 focus:ring-brand-500/60 sm:h-10 sm:text-[15px] ${request.message ? 'mt-3.5' : ''}`}
        />
      ) : null}
    </Dialog>
  );
}
