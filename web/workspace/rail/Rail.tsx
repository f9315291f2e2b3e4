// The desktop rail: the new-note button, the four views and the user's avatar.
import { isWindowsDesktop } from '../../identity/hostBridge';
import { useI18n } from '../../prefs/i18n';
import { Icon, type IconName } from '../kit';
import { useWorkspace, type RailView } from '../workspaceStore';
import { NewNoteButton } from './NewNoteButton';
import { RailAvatar } from './RailAvatar';
import { railClick } from './railClick';

const VIEWS: { view: RailView; icon: IconName; label: string }[] = [
  { view: 'recent', icon: 'history', label: 'explorer.recent' },
  { view: 'files', icon: 'folder', label: 'explorer.files' },
  { view: 'search', icon: 'search', label: 'explorer.search' },
  { view: 'trash', icon: 'bin', label: 'trash.open' },
];

export function Rail() {
  const { t } = useI18n();
  const railView = useWorkspace((state) => state.railView);
  return (
    <div
      data-rail=""
      className="korvo-rail-surface flex h-full w-[60px] shrink-0 flex-col gap-3 px-[10px] py-3"
    >
      {isWindowsDesktop ? null : (
        <div className="flex h-10 shrink-0 items-center justify-center">
          <img
            src="/icon.png"
            alt=""
            width={30}
            height={30}
            className="size-[30px] rounded-[24%] shadow-card"
          />
        </div>
      )}
      <NewNoteButton />
      <nav aria-label={t('explorer.views')} className="flex flex-col gap-1">
        {VIEWS.map(({ view, icon, label }) => {
          const pressed = view === railView;
          return (
            <button
              key={view}
              type="button"
              aria-label={t(label)}
              title={t(label)}
              aria-pressed={pressed}
              data-rail-view={view}
              onClick={() => {
                const state = useWorkspace.getState();
                state.set(railClick(state, view));
              }}
              className={`press relative flex h-10 w-full items-center justify-center rounded-control transition-colors ${
                pressed
                  ? 'bg-selected text-accent before:absolute before:inset-y-2 before:left-0 before:w-0.5 before:rounded-full before:bg-accent'
                  : 'text-ink-muted hover:bg-muted hover:text-ink'
              }`}
            >
              <Icon name={icon} size={20} />
            </button>
          );
        })}
      </nav>
      <div className="flex-1" />
      <RailAvatar />
    </div>
  );
}
