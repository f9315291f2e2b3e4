// The signed-in user's picture at the foot of the rail; it opens the settings panel. Without a
// picture, or when the picture fails to load, the generated avatar stands in (once).
import { useState } from 'react';
import { useAuthState } from '../../identity/authState';
import { useI18n } from '../../prefs/i18n';
import { useUiFlags } from '../../prefs/ui-flags';
import { resolvePublicImageSrc } from '../../service/mediaSources';
import { generatedAvatar } from '../kit';

export function RailAvatar() {
  const { t } = useI18n();
  const { user } = useAuthState();
  const generated = generatedAvatar(user?.email || user?.id || '?', 64);
  const picture = user?.avatarUrl ? resolvePublicImageSrc(user.avatarUrl) : null;
  // Remembers which picture failed, so that a new picture gets its own try.
  const [failed, setFailed] = useState<string | null>(null);
  const src = picture !== null && picture !== failed ? picture : generated;
  return (
    <button
      type="button"
      aria-label={t('profile.open')}
      title={t('profile.open')}
      onClick={() => useUiFlags.getState().setSettingsOpen(true)}
      className="mx-auto flex size-[30px] shrink-0 overflow-hidden rounded-full border border-line transition-opacity hover:opacity-85"
    >
      <img
        src={src}
        alt=""
        width={30}
        height={30}
        draggable={false}
        onError={() => {
          if (src === picture) setFailed(picture);
        }}
        className="size-full object-cover"
      />
    </button>
  );
}
