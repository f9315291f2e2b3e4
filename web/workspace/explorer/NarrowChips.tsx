// The chips floating over the top of the narrow list: the app chip and the avatar chip.
import { useState } from 'react';
import { useAuthState } from '../../identity/authState';
import { useI18n } from '../../prefs/i18n';
import { resolvePublicImageSrc } from '../../service/mediaSources';
import { generatedAvatar } from '../kit';
import type { ExplorerActions } from './useExplorerActions';

export function NarrowChips({ actions }: { actions: ExplorerActions }) {
  const { t, appName } = useI18n();
  const { user } = useAuthState();
  const generated = generatedAvatar(user?.email || user?.id || '?', 64);
  const picture = user?.avatarUrl ? resolvePublicImageSrc(user.avatarUrl) : null;
  const [failed, setFailed] = useState<string | null>(null);
  const src = picture !== null && picture !== failed ? picture : generated;
  return (
    <div className="pointer-events-none absolute inset-x-0 top-3 z-30 flex items-center justify-between px-5">
      <div className="pointer-events-auto flex h-11 items-center gap-2 rounded-full bg-elevated pr-3.5 pl-2.5 shadow-card">
        <img src="/icon.png" alt="" width={26} height={26} draggable={false} />
        <span translate="no" className="font-serif text-base font-semibold text-ink">
          {appName}
        </span>
      </div>
      <button
        type="button"
        aria-label={t('profile.open')}
        onClick={actions.openSettings}
        className="pointer-events-auto flex size-11 items-center justify-center rounded-full bg-elevated shadow-card"
      >
        <img
          src={src}
          alt=""
          width={36}
          height={36}
          draggable={false}
          onError={() => {
            if (src === picture) setFailed(picture);
          }}
          className="size-9 rounded-full object-cover"
        />
      </button>
    </div>
  );
}
