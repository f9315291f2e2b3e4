// The search input bound to the shared search text; it takes the focus when shown.
import { useEffect, useRef } from 'react';
import { useI18n } from '../../prefs/i18n';
import { useWorkspace } from '../workspaceStore';

export function SearchField({ className = '' }: { className?: string }) {
  const { t } = useI18n();
  const text = useWorkspace((state) => state.searchText);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  return (
    <input
      ref={input}
      type="search"
      value={text}
      onChange={(event) => useWorkspace.getState().set({ searchText: event.target.value })}
      placeholder={t('notes.searchPh')}
      aria-label={t('notes.searchPh')}
      autoComplete="off"
      spellCheck={false}
      enterKeyHint="search"
      className={`min-w-0 flex-1 bg-transparent text-ink outline-none placeholder:text-ink-subtle ${className}`}
    />
  );
}
