// The signed-in account at the top of the settings panel. A picture that fails to load is
// replaced once by the generated identicon, which is never retried.
import { useState } from 'react';
import type { UserProfile } from '../../identity/storedProfile';
import { useI18n } from '../../prefs/i18n';
import { resolvePublicImageSrc } from '../../service/mediaSources';
import { generatedAvatar } from '../kit';

function identicon(user: UserProfile): string {
  return generatedAvatar(user.email || user.id || '?', 96);
}

export function AccountAvatar({ user, size }: { user: UserProfile; size: number }) {
  const { t } = useI18n();
  const picture = user.avatarUrl ? resolvePublicImageSrc(user.avatarUrl) : '';
  const [failed, setFailed] = useState<string | null>(null);
  const src = picture !== '' && failed !== picture ? picture : identicon(user);
  return (
    <img
      src={src}
      alt={t('profile.avatar')}
      width={size}
      height={size}
      style={{ width: size, height: size }}
      className="shrink-0 rounded-full border border-line object-cover"
      onError={() => {
        if (src === picture) setFailed(picture);
      }}
    />
  );
}

export function AccountBlock({ user, wide }: { user: UserProfile; wide: boolean }) {
  const { t } = useI18n();
  const name = user.displayName || t('common.untitled');
  if (wide) {
    return (
      <div className="flex flex-col items-center px-6 pt-4 pb-5 text-center">
        <AccountAvatar user={user} size={72} />
        <div className="mt-3 max-w-full truncate text-[17px] font-semibold text-ink">{name}</div>
        {user.email ? (
          <div className="max-w-full truncate text-sm text-ink-muted">{user.email}</div>
        ) : null}
      </div>
    );
  }
  return (
    <div className="mx-4 mt-2 mb-4 flex items-center gap-3.5 rounded-card bg-elevated p-4 shadow-card">
      <AccountAvatar user={user} size={48} />
      <div className="min-w-0">
        <div className="truncate text-base font-semibold text-ink">{name}</div>
        {user.email ? <div className="truncate text-sm text-ink-muted">{user.email}</div> : null}
      </div>
    </div>
  );
}
