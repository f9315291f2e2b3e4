// The settings and account panel, opened through the shared settingsOpen flag: the account,
// every user setting (each in a small selection sheet), the way to data management and
// sign-out.
import { useCallback, useEffect, useState } from 'react';
import { useAuthState } from '../../identity/authState';
import type { UserProfile } from '../../identity/storedProfile';
import { useI18n } from '../../prefs/i18n';
import {
  defaultNoteFormatPreference,
  fontPreference,
  themePreference,
  usePreference,
} from '../../prefs/preferences';
import { useUiFlags } from '../../prefs/ui-flags';
import { readAuthenticatedServiceUrl } from '../../service/serviceUrl';
import { RadioRow, useBackLayer, useKitStore } from '../kit';
import { useWideLayout } from '../useWideLayout';
import { AccountBlock } from './AccountBlock';
import { accountCenterAvailable, manageAccount } from './accountManagement';
import { PanelFrame } from './PanelFrame';
import { ServiceSheet } from './ServiceSheet';
import { SettingRow } from './SettingRow';
import {
  FONT_CHOICES,
  FORMAT_CHOICES,
  LANGUAGE_CHOICES,
  SHEET_TITLES,
  THEME_CHOICES,
  type SheetName,
} from './settingsChoices';
import { HintRadioRow, SettingsSheet } from './SettingsSheet';

export function SettingsPanel() {
  const open = useUiFlags((flags) => flags.settingsOpen);
  const { user } = useAuthState();
  if (!open || !user) return null;
  return <OpenSettingsPanel user={user} />;
}

function OpenSettingsPanel({ user }: { user: UserProfile }) {
  const { t, locale, setLocale } = useI18n();
  const wide = useWideLayout();
  const { logout } = useAuthState();
  const setSettingsOpen = useUiFlags((flags) => flags.setSettingsOpen);
  const setDataManagementOpen = useUiFlags((flags) => flags.setDataManagementOpen);
  const setTrashOpen = useUiFlags((flags) => flags.setTrashOpen);
  const trashOpen = useUiFlags((flags) => flags.trashOpen);
  const [theme, setTheme] = usePreference(themePreference);
  const [font, setFont] = usePreference(fontPreference);
  const [format, setFormat] = usePreference(defaultNoteFormatPreference);
  const [sheet, setSheet] = useState<SheetName | null>(null);

  const close = useCallback(() => setSettingsOpen(false), [setSettingsOpen]);
  const closeSheet = useCallback(() => setSheet(null), []);
  useBackLayer(true, close);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // The sheet, the trash or a question above the panel take Escape for themselves.
      if (event.key !== 'Escape' || sheet !== null || trashOpen) return;
      if (useKitStore.getState().confirmRequest) return;
      event.preventDefault();
      close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [close, sheet, trashOpen]);

  const labelOf = <T,>(choices: { value: T; label: string }[], value: T) =>
    t(choices.find((choice) => choice.value === value)?.label ?? '');
  const serviceBound = readAuthenticatedServiceUrl(user.id) !== '';
  const pick =
    <T,>(write: (value: T) => void) =>
    (value: T) => {
      write(value);
      setSheet(null);
    };

  return (
    <PanelFrame
      title={t('profile.title')}
      headingId="settings-title"
      closeLabel={t('profile.close')}
      onClose={close}
      zIndex={40}
    >
      <AccountBlock user={user} wide={wide} />
      <nav className="flex flex-col gap-0.5 pb-2">
        {accountCenterAvailable ? (
          <SettingRow
            name="account"
            icon="gear"
            label={t('profile.manageAccount')}
            onClick={() => manageAccount(user.id)}
          />
        ) : null}
        {wide ? (
          <SettingRow
            name="format"
            icon={format === 'md' ? 'markdownFile' : 'textFile'}
            label={t('profile.defaultFormat')}
            value={labelOf(FORMAT_CHOICES, format)}
            onClick={() => setSheet('format')}
          />
        ) : null}
        <SettingRow
          name="service"
          icon="link"
          label={t('profile.service')}
          value={t(serviceBound ? 'service.privateStatus' : 'service.publicStatus')}
          onClick={() => setSheet('service')}
        />
        <SettingRow
          name="lang"
          icon="globe"
          label={t('profile.language')}
          value={labelOf(LANGUAGE_CHOICES, locale)}
          onClick={() => setSheet('lang')}
        />
        <SettingRow
          name="theme"
          icon={theme === 'dark' ? 'moon' : 'sun'}
          label={t('menu.theme')}
          value={t(theme === 'dark' ? 'menu.dark' : 'menu.light')}
          onClick={() => setSheet('theme')}
        />
        {wide ? (
          <SettingRow
            name="font"
            icon="textStyle"
            label={t('profile.font')}
            value={labelOf(FONT_CHOICES, font)}
            onClick={() => setSheet('font')}
          />
        ) : null}
        {!wide ? (
          <SettingRow
            name="trash"
            icon="bin"
            label={t('trash.open')}
            onClick={() => setTrashOpen(true)}
          />
        ) : null}
        <SettingRow
          name="data"
          icon="download"
          label={t('dataManagement.profileRow')}
          onClick={() => {
            close();
            setDataManagementOpen(true);
          }}
        />
      </nav>
      <div className="px-4 pt-2 pb-5">
        <button
          type="button"
          onClick={() => {
            close();
            void logout();
          }}
          className="press flex h-12 w-full items-center justify-center gap-2 rounded-row bg-elevated text-[15px] font-semibold text-danger shadow-card sm:bg-canvas sm:shadow-none"
        >
          {t('sidebar.signOut')}
        </button>
      </div>

      {sheet === 'service' ? <ServiceSheet userId={user.id} onClose={closeSheet} /> : null}
      {sheet !== null && sheet !== 'service' ? (
        <SettingsSheet title={t(SHEET_TITLES[sheet])} onClose={closeSheet}>
          {sheet === 'format'
            ? FORMAT_CHOICES.map((choice) => (
                <HintRadioRow
                  key={choice.value}
                  label={t(choice.label)}
                  hint={t(choice.hint)}
                  selected={format === choice.value}
                  onSelect={() => pick(setFormat)(choice.value)}
                />
              ))
            : null}
          {sheet === 'lang'
            ? LANGUAGE_CHOICES.map((choice) => (
                <RadioRow
                  key={choice.value}
                  label={choice.label}
                  selected={locale === choice.value}
                  onSelect={() => pick(setLocale)(choice.value)}
                />
              ))
            : null}
          {sheet === 'theme'
            ? THEME_CHOICES.map((choice) => (
                <RadioRow
                  key={choice.value}
                  label={t(choice.label)}
                  selected={theme === choice.value}
                  onSelect={() => pick(setTheme)(choice.value)}
                />
              ))
            : null}
          {sheet === 'font'
            ? FONT_CHOICES.map((choice) => (
                <div key={choice.value} style={{ fontFamily: choice.family }}>
                  <RadioRow
                    label={t(choice.label)}
                    selected={font === choice.value}
                    onSelect={() => pick(setFont)(choice.value)}
                  />
                </div>
              ))
            : null}
        </SettingsSheet>
      ) : null}
    </PanelFrame>
  );
}
