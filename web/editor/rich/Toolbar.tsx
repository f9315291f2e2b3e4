import type { Editor } from '@tiptap/core';
import { useEditorState } from '@tiptap/react';
import { useRef, useState, type ReactNode } from 'react';
import { useI18n } from '../../prefs/i18n';
import { Icon, type IconName } from '../../workspace/kit';
import { editLink } from './editLink';
import { imageFilesOf, insertImageFiles, type UploadImage } from './imageInsertion';
import { blockShortName, toolbarState, type ToolbarState } from './toolbarState';

type MenuName = 'block' | 'more' | 'table' | null;

interface ToolbarProps {
  editor: Editor | null;
  onUploadImage: UploadImage;
}

const BUTTON =
  'inline-flex size-9 shrink-0 items-center justify-center rounded-[12px] md:size-8 md:rounded-[6px] disabled:opacity-40';

function buttonTone(active: boolean): string {
  return active ? 'bg-selected text-accent' : 'text-ink-muted hover:bg-muted';
}

function Separator() {
  return <span aria-hidden="true" className="mx-1 h-5 w-px shrink-0 bg-line" />;
}

// Pressing a control must not take the focus from the text, or the selection would go.
const keepFocus = (event: React.MouseEvent) => event.preventDefault();

/** The row of formatting controls above the text (below it in the narrow layout). */
export function Toolbar({ editor, onUploadImage }: ToolbarProps) {
  const { t } = useI18n();
  const state = useEditorState({
    editor,
    selector: ({ editor: current }) => toolbarState(current),
  });
  const [menu, setMenu] = useState<MenuName>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const s: ToolbarState = state ?? toolbarState(null);
  const run = (action: (editor: Editor) => void) => () => {
    if (editor === null) return;
    action(editor);
    setMenu(null);
  };

  const button = (icon: IconName, label: string, active: boolean, onClick: () => void) => (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={active}
      disabled={!s.ready}
      onMouseDown={keepFocus}
      onClick={onClick}
      className={`${BUTTON} ${buttonTone(active)}`}
    >
      <Icon name={icon} size={17} />
    </button>
  );

  const secondary: [IconName, string, boolean, () => void][] = [
    [
      'strikethrough',
      t('editor.strike'),
      s.strike,
      run((e) => e.chain().focus().toggleStrike().run()),
    ],
    [
      'inlineCode',
      t('editor.inlineCode'),
      s.code,
      run((e) => e.chain().focus().toggleCode().run()),
    ],
    [
      'numberedList',
      t('editor.numberedList'),
      s.orderedList,
      run((e) => e.chain().focus().toggleOrderedList().run()),
    ],
    [
      'quote',
      t('editor.quote'),
      s.blockquote,
      run((e) => e.chain().focus().toggleBlockquote().run()),
    ],
    [
      'codeBlock',
      t('editor.codeBlock'),
      s.codeBlock,
      run((e) => e.chain().focus().toggleCodeBlock().run()),
    ],
    ['link', t('editor.link'), s.link, run((e) => editLink(e, t('editor.linkPrompt')))],
  ];

  const tableItems: [string, boolean, (e: Editor) => void][] = [
    [t('editor.tableInsRowAbove'), true, (e) => e.chain().focus().addRowBefore().run()],
    [t('editor.tableInsRowBelow'), true, (e) => e.chain().focus().addRowAfter().run()],
    [t('editor.tableInsColBefore'), true, (e) => e.chain().focus().addColumnBefore().run()],
    [t('editor.tableInsColAfter'), true, (e) => e.chain().focus().addColumnAfter().run()],
    ['', false, () => undefined],
    [t('editor.tableDelRowFull'), !s.inHeaderRow, (e) => e.chain().focus().deleteRow().run()],
    [t('editor.tableDelColFull'), true, (e) => e.chain().focus().deleteColumn().run()],
    [t('editor.tableDelete'), true, (e) => e.chain().focus().deleteTable().run()],
  ];

  const headingItem = (level: 1 | 2 | 3, className: string) => (
    <MenuItem
      key={level}
      active={s.headingLevel === level}
      onClick={run((e) => e.chain().focus().toggleHeading({ level }).run())}
      className={className}
    >
      {t(`editor.heading${level}`)}
    </MenuItem>
  );

  return (
    <div
      role="toolbar"
      aria-label={t('editor.textEditor')}
      className="relative z-10 shrink-0 border-t border-line bg-panel px-3 pt-2 pb-[calc(8px+env(safe-area-inset-bottom))] md:mx-auto md:w-full md:max-w-[calc(var(--note-measure)+3rem)] md:border-0 md:bg-transparent md:px-[calc(1.5rem-8px)] md:pt-[14px] md:pb-[6px]"
    >
      <div className="flex items-center gap-[2px] overflow-x-auto">
        <button
          type="button"
          aria-haspopup="menu"
          aria-expanded={menu === 'block'}
          aria-label={t('editor.paragraph')}
          disabled={!s.ready}
          onMouseDown={keepFocus}
          onClick={() => setMenu(menu === 'block' ? null : 'block')}
          className="inline-flex h-9 shrink-0 items-center gap-0.5 rounded-[12px] px-1.5 text-ink-muted hover:bg-muted disabled:opacity-40 md:h-8 md:rounded-[6px]"
        >
          <Icon name="textStyle" size={17} />
          <span className="w-9 text-center text-[13px] font-medium">
            {blockShortName(s.headingLevel, t('editor.paragraphShort'))}
          </span>
          <Icon name="chevronDown" size={12} />
        </button>
        <Separator />
        {button(
          'bold',
          t('editor.bold'),
          s.bold,
          run((e) => e.chain().focus().toggleBold().run()),
        )}
        {button(
          'italic',
          t('editor.italic'),
          s.italic,
          run((e) => e.chain().focus().toggleItalic().run()),
        )}
        {button(
          'bulletList',
          t('editor.bulletList'),
          s.bulletList,
          run((e) => e.chain().focus().toggleBulletList().run()),
        )}
        {button(
          'checklist',
          t('editor.checklist'),
          s.taskList,
          run((e) => e.chain().focus().toggleTaskList().run()),
        )}
        <Separator />
        {button('image', t('editor.image'), false, () => fileInput.current?.click())}
        <span className="relative">
          {button(
            'table',
            t('editor.table'),
            s.inTable,
            s.inTable
              ? () => setMenu(menu === 'table' ? null : 'table')
              : run((e) =>
                  e.chain().focus().insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run(),
                ),
          )}
        </span>
        <span className="hidden items-center gap-[2px] md:flex">
          <Separator />
          {secondary.map(([icon, label, active, onClick]) => (
            <span key={icon}>{button(icon, label, active, onClick)}</span>
          ))}
        </span>
        <span className="flex items-center gap-[2px] md:hidden">
          <Separator />
          {button('dots', t('editor.more'), menu === 'more', () =>
            setMenu(menu === 'more' ? null : 'more'),
          )}
        </span>
      </div>
      <input
        ref={fileInput}
        type="file"
        accept="image/*"
        hidden
        onChange={(event) => {
          const [file] = imageFilesOf(event.target.files);
          event.target.value = '';
          if (editor !== null && file !== undefined)
            insertImageFiles(editor, [file], onUploadImage);
        }}
      />
      {menu !== null && (
        <button
          type="button"
          aria-label="Dismiss"
          tabIndex={-1}
          onMouseDown={keepFocus}
          onClick={() => setMenu(null)}
          className="fixed inset-0 z-10 cursor-default"
        />
      )}
      {menu === 'block' && (
        <Menu className="left-3 w-44 md:left-[calc(1.5rem-8px)]">
          <MenuItem
            active={s.headingLevel === null}
            onClick={run((e) => e.chain().focus().setParagraph().run())}
            className="text-[13.5px]"
          >
            {t('editor.paragraph')}
          </MenuItem>
          {headingItem(1, 'font-serif text-[18px] font-semibold')}
          {headingItem(2, 'font-serif text-[15px]')}
          {headingItem(3, 'font-serif text-[13.5px]')}
        </Menu>
      )}
      {menu === 'more' && (
        <Menu className="right-3 w-44">
          {secondary.map(([icon, label, active, onClick]) => (
            <MenuItem key={icon} active={active} onClick={onClick} className="text-[13.5px]">
              <Icon name={icon} size={17} />
              {label}
            </MenuItem>
          ))}
        </Menu>
      )}
      {menu === 'table' && s.inTable && (
        <Menu className="right-3 w-48 md:right-[calc(1.5rem-8px)]">
          {tableItems.map(([label, enabled, action], index) =>
            label === '' ? (
              <div key={index} role="separator" className="my-1 h-px bg-line" />
            ) : (
              <MenuItem
                key={label}
                active={false}
                disabled={!enabled}
                onClick={run(action)}
                className="text-[13.5px]"
              >
                {label}
              </MenuItem>
            ),
          )}
        </Menu>
      )}
    </div>
  );
}

function Menu({ className, children }: { className: string; children: ReactNode }) {
  return (
    <div
      role="menu"
      className={`absolute bottom-full z-20 mb-[6px] rounded-[12px] bg-elevated py-1 shadow-[var(--shadow-pop)] md:top-full md:bottom-auto md:mt-[2px] md:mb-0 ${className}`}
    >
      {children}
    </div>
  );
}

function MenuItem({
  active,
  disabled = false,
  onClick,
  className,
  children,
}: {
  active: boolean;
  disabled?: boolean;
  onClick: () => void;
  className: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      disabled={disabled}
      onMouseDown={keepFocus}
      onClick={onClick}
      className={`flex w-full items-center gap-2.5 px-3.5 py-2 text-left hover:bg-muted disabled:opacity-40 disabled:hover:bg-transparent ${active ? 'text-accent' : 'text-ink'} ${className}`}
    >
      {children}
    </button>
  );
}
