// The note-service sheet: the public service and the account's ready Direct instances.
// Discovery runs each time the sheet opens; an answer that arrives after the sheet closed or
// the user changed is dropped.
import { useEffect, useState } from 'react';
import { useI18n } from '../../prefs/i18n';
import type { DirectInstance } from '../../service/directInstances';
import { readAuthenticatedServiceUrl } from '../../service/serviceUrl';
import { discoverInstances, switchService } from './pageServices';
import { HintRadioRow, SettingsSheet } from './SettingsSheet';

type SheetError = 'discovery' | 'probe' | null;

export function ServiceSheet({ userId, onClose }: { userId: string; onClose: () => void }) {
  const { t } = useI18n();
  const [instances, setInstances] = useState<DirectInstance[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<SheetError>(null);
  const [working, setWorking] = useState<string | null>(null);
  const bound = readAuthenticatedServiceUrl(userId);

  useEffect(() => {
    let current = true;
    discoverInstances(userId).then(
      (found) => {
        if (!current) return;
        setInstances(found.filter((instance) => instance.status === 'ready'));
        setLoading(false);
      },
      () => {
        if (!current) return;
        setError('discovery');
        setLoading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [userId]);

  const choose = (target: string) => {
    void switchService(target, userId, instances, {
      closeSheet: onClose,
      markWorking: (row) => {
        setWorking(row);
        if (row !== null) setError(null);
      },
      showFailure: () => setError('probe'),
    });
  };

  const families = (instance: DirectInstance) =>
    instance.verifiedAddressFamilies.length === 0
      ? t('service.addressUnknown')
      : instance.verifiedAddressFamilies.map((family) => t(`service.${family}`)).join(' + ');

  return (
    <SettingsSheet title={t('profile.service')} onClose={onClose}>
      <HintRadioRow
        label={working === '' ? '…' : t('service.current')}
        hint={t('service.publicDetail')}
        selected={bound === ''}
        disabled={working !== null}
        onSelect={() => choose('')}
      />
      {instances.map((instance) => (
        <HintRadioRow
          key={instance.id}
          label={working === instance.baseUrl ? '…' : instance.displayName}
          hint={[t('service.privateStatus'), instance.hostname, families(instance)].join(' · ')}
          selected={bound === instance.baseUrl}
          disabled={working !== null}
          onSelect={() => choose(instance.baseUrl)}
        />
      ))}
      <div className="mx-5 mt-3 flex flex-col gap-2 text-sm">
        {loading ? <p className="text-ink-muted">{t('service.loading')}</p> : null}
        {!loading && instances.length === 0 && error === null ? (
          <p className="text-ink-muted">{t('service.empty')}</p>
        ) : null}
        {error ? (
          <p role="alert" className="text-danger">
            {t(error === 'probe' ? 'service.probeError' : 'service.discoveryError')}
          </p>
        ) : null}
        <p className="text-ink-subtle">{t('service.currentHint')}</p>
      </div>
    </SettingsSheet>
  );
}
