import { useState, type ReactNode } from 'react';
import { useI18n } from '../../../prefs/i18n';
import { fontPreference, usePreference, type NoteFont } from '../../../prefs/preferences';
import { ThemeToggle } from '../ThemeToggle';
import { ActionButton } from '../ActionButton';
import { generatedAvatar } from '../avatar';
import { confirm, prompt } from '../confirm';
import { ConfirmHost } from '../ConfirmHost';
import { Dialog, DialogFooter } from '../Dialog';
import { EmptyState } from '../EmptyState';
import { glyphs, type IconName } from '../glyphs';
import { Icon } from '../Icon';
import { ActionRow, RadioRow, TrailingActionRow, TreePickRow } from '../rows';
import { showToast } from '../toast';
import { ToastHost } from '../ToastHost';
import { useBackLayer } from '../useBackLayer';

const SWATCHES = [
  'bg-canvas',
  'bg-sidebar',
  'bg-panel',
  'bg-elevated',
  'bg-rail',
  'bg-desk',
  'bg-page',
  'bg-seam',
  'bg-line',
  'bg-line-strong',
  'bg-muted',
  'bg-selected',
  'bg-accent',
  'bg-danger',
  'bg-ink',
  'bg-ink-muted',
  'bg-ink-subtle',
  'bg-fab',
  'bg-code',
  'bg-brand-300',
  'bg-brand-500',
  'bg-brand-700',
];

const AVATAR_SEEDS = ['ada@example.com', 'lin@example.cn', 'user-42', '?'];

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="rounded-card bg-elevated p-5 shadow-card">
      <h2 className="mb-4 font-serif text-lg font-semibold text-ink">{title}</h2>
      {children}
    </section>
  );
}

type OpenDialog = 'center' | 'right' | null;

export function Gallery() {
  const { t, locale, setLocale, appName } = useI18n();
  const [font, setFont] = usePreference(fontPreference);
  const [open, setOpen] = useState<OpenDialog>(null);
  const [picked, setPicked] = useState('b');
  const [answer, setAnswer] = useState('');
  const close = () => setOpen(null);
  useBackLayer(open !== null, close);

  const fonts: [NoteFont, string][] = [
    ['sans', t('profile.fontSans')],
    ['serif', t('profile.fontSerif')],
    ['mono', t('profile.fontMono')],
  ];

  return (
    <div className="min-h-screen bg-canvas text-ink">
      <header className="sticky top-0 z-10 flex items-center gap-3 border-b border-line bg-panel px-6 py-3">
        <h1 className="shrink-0 font-serif text-xl font-semibold tracking-tight" translate="no">
          {appName}
        </h1>
        <span className="truncate text-sm text-ink-muted">{t('app.tagline')}</span>
        <span className="flex-1" />
        <button
          type="button"
          data-testid="language-toggle"
          onClick={() => setLocale(locale === 'zh' ? 'en' : 'zh')}
          className="press rounded-control px-3 py-2 text-sm font-medium text-accent hover:bg-muted"
        >
          {t('lang.toggle')}
        </button>
        <ThemeToggle />
      </header>

      <main className="mx-auto grid max-w-6xl gap-5 p-6 md:grid-cols-2">
        <Section title={t('menu.theme')}>
          <div className="grid grid-cols-6 gap-2">
            {SWATCHES.map((swatch) => (
              <div key={swatch} className="text-[10px] text-ink-subtle">
                <div className={`h-10 rounded-control border border-line ${swatch}`} />
                {swatch.slice(3)}
              </div>
            ))}
          </div>
          <div className="mt-4 space-y-1 text-sm">
            <p className="text-ink">{t('notes.emptyTitle')}</p>
            <p className="text-ink-muted">{t('notes.emptyHint')}</p>
            <p className="text-ink-subtle">{t('editor.placeholder')}</p>
            <p className="text-accent">{t('files.backTo', { name: t('explorer.root') })}</p>
            <p className="text-danger">{t('editor.imageUploadFailed')}</p>
          </div>
        </Section>

        <Section title={t('profile.font')}>
          <div role="radiogroup" aria-label={t('profile.font')} className="-mx-2">
            {fonts.map(([value, label]) => (
              <RadioRow
                key={value}
                label={label}
                selected={font === value}
                onSelect={() => setFont(value)}
              />
            ))}
          </div>
          <p className="mt-4 text-[17px] leading-7" style={{ fontFamily: 'var(--note-font)' }}>
            {t('conflict.message')}
          </p>
          <p className="mt-2 font-serif text-2xl font-semibold">{t('history.restoreTitle')}</p>
          <p className="mt-1 font-mono text-sm">{'const note = await load(id); // 0O1lI'}</p>
        </Section>

        <Section title={t('common.confirm')}>
          <div className="flex gap-2.5">
            <ActionButton tone="neutral">{t('common.cancel')}</ActionButton>
            <ActionButton>{t('common.confirm')}</ActionButton>
            <ActionButton tone="danger">{t('common.delete')}</ActionButton>
          </div>
          <div className="mt-3 flex gap-2.5">
            <ActionButton disabled>{t('sidebar.newFileCreate')}</ActionButton>
            <ActionButton tone="danger" disabled>
              {t('trash.purge')}
            </ActionButton>
          </div>
          <div className="mt-4 flex flex-wrap gap-2">
            <ActionButton className="flex-none basis-auto" onClick={() => setOpen('center')}>
              {t('explorer.move')}
            </ActionButton>
            <ActionButton
              tone="neutral"
              className="flex-none basis-auto"
              onClick={() => setOpen('right')}
            >
              {t('history.title')}
            </ActionButton>
            <ActionButton
              tone="neutral"
              className="flex-none basis-auto"
              onClick={async () => {
                const ok = await confirm({
                  title: t('dialog.deleteNoteTitle'),
                  message: t('dialog.deleteNoteRowMsg', { name: t('common.untitled') }),
                  confirmLabel: t('common.delete'),
                  tone: 'danger',
                });
                setAnswer(String(ok));
              }}
            >
              {t('dialog.deleteNoteTitle')}
            </ActionButton>
            <ActionButton
              tone="neutral"
              className="flex-none basis-auto"
              onClick={async () => {
                const name = await prompt({
                  title: t('sidebar.newFileTitle'),
                  placeholder: t('common.untitled'),
                  confirmLabel: t('sidebar.newFileCreate'),
                });
                setAnswer(JSON.stringify(name));
              }}
            >
              {t('sidebar.newFileTitle')}
            </ActionButton>
            <ActionButton
              tone="neutral"
              className="flex-none basis-auto"
              onClick={() => showToast(t('trash.restored'))}
            >
              {t('trash.restore')}
            </ActionButton>
          </div>
          <output data-testid="answer" className="mt-2 block text-xs text-ink-subtle">
            {answer}
          </output>
        </Section>

        <Section title={t('explorer.move')}>
          <div className="-mx-5">
            <ActionRow icon="pencil" label={t('sidebar.rename')} onClick={() => undefined} />
            <ActionRow icon="move" label={t('explorer.move')} onClick={() => undefined} />
            <ActionRow icon="bin" label={t('common.delete')} danger onClick={() => undefined} />
            <TrailingActionRow
              icon="history"
              title={t('history.current')}
              subtitle={`3 min · ${t('history.chars', { n: 1284 })}`}
              actionIcon="restore"
              actionLabel={t('history.restore')}
              onAction={() => undefined}
            />
            <TrailingActionRow
              icon="history"
              title={t('common.untitled')}
              subtitle={t('history.chars', { n: 12 })}
              actionIcon="restore"
              actionLabel={t('history.restore')}
              onAction={() => undefined}
              actionDisabled
            />
            {[
              ['a', t('explorer.root'), 0],
              ['b', t('sidebar.folders'), 1],
              ['c', t('files.notesSection'), 2],
            ].map(([id, label, depth]) => (
              <TreePickRow
                key={id}
                icon="folder"
                label={String(label)}
                depth={Number(depth)}
                selected={picked === id}
                onSelect={() => setPicked(String(id))}
              />
            ))}
          </div>
        </Section>

        <Section title={t('notes.emptyTitle')}>
          <div className="flex h-64 rounded-row border border-dashed border-line">
            <EmptyState
              icon={<Icon name="folderPlus" size={34} />}
              title={t('files.rootEmptyTitle')}
              hint={t('files.rootEmptyHint')}
              className="flex flex-1 items-center justify-center"
            />
          </div>
          <div className="mt-4 flex justify-center">
            <div className="rounded-card bg-ink px-4 py-2.5 text-sm text-canvas shadow-pop">
              {t('trash.retention', { days: 30 })}
            </div>
          </div>
        </Section>

        <Section title={t('profile.avatar')}>
          <div className="flex items-center gap-4">
            {AVATAR_SEEDS.map((seed) => (
              <figure key={seed} className="text-center text-[10px] text-ink-subtle">
                <img
                  src={generatedAvatar(seed, 64)}
                  alt=""
                  width={48}
                  height={48}
                  className="rounded-full border border-line"
                />
                <figcaption className="mt-1">{seed}</figcaption>
              </figure>
            ))}
            <img src={generatedAvatar('ada@example.com')} alt="" width={80} height={80} />
          </div>
        </Section>

        <section className="rounded-card bg-elevated p-5 shadow-card md:col-span-2">
          <h2 className="mb-4 font-serif text-lg font-semibold">Icons</h2>
          <div className="grid grid-cols-4 gap-3 sm:grid-cols-8 lg:grid-cols-12">
            {(Object.keys(glyphs) as IconName[]).map((name) => (
              <div
                key={name}
                className="flex flex-col items-center gap-1 text-[10px] text-ink-subtle"
              >
                <span className="flex h-10 w-10 items-center justify-center rounded-control bg-canvas text-ink">
                  <Icon name={name} size={22} />
                </span>
                {name}
              </div>
            ))}
          </div>
        </section>
      </main>

      {open ? (
        <Dialog
          title={open === 'center' ? t('explorer.move') : t('history.title')}
          subtitle={open === 'center' ? t('files.backTo', { name: t('explorer.root') }) : ''}
          onClose={close}
          labelledBy="gallery-dialog-title"
          desktopAlign={open}
          bodyClassName="pb-3"
          footer={
            open === 'center' ? (
              <DialogFooter>
                <ActionButton tone="neutral" onClick={close}>
                  {t('common.cancel')}
                </ActionButton>
                <ActionButton onClick={close}>{t('explorer.move')}</ActionButton>
              </DialogFooter>
            ) : undefined
          }
        >
          {open === 'center' ? (
            <>
              <TreePickRow
                icon="folder"
                label={t('explorer.root')}
                depth={0}
                selected={false}
                onSelect={close}
              />
              <TreePickRow
                icon="folder"
                label={t('sidebar.folders')}
                depth={1}
                selected
                onSelect={close}
              />
            </>
          ) : (
            <>
              <TrailingActionRow
                icon="history"
                title={t('history.current')}
                subtitle={t('history.chars', { n: 1284 })}
                actionIcon="restore"
                actionLabel={t('history.restore')}
                onAction={close}
              />
              <p className="px-5 py-3 text-sm text-ink-subtle">{t('history.empty')}</p>
            </>
          )}
        </Dialog>
      ) : null}
      <ConfirmHost />
      <ToastHost />
    </div>
  );
}
