import { commands as core, Extension, type Command } from '@tiptap/core';
import type { ResolvedPos } from '@tiptap/pm/model';
import {
  AllSelection,
  Plugin,
  type Command as StateCommand,
  type Transaction,
} from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { closeHistory, redo, undo } from '@tiptap/pm/history';
import { flattenSections } from './sections';
import { joinedForHistory, laidOut } from './sectionsExtension';
import { WholeSelection, wholeSelection } from './wholeSelection';

// A selection may reach over several sections: selecting everything, or stretching a selection
// a long way, leaves the sections as they are, since joining them makes the view build every
// moved block's elements again (about half a second in a long note). Marks take its blocks
// wherever they lie. Commands that take the selected blocks as one range at one level (wrapping
// in a list or quote, lifting out of one, clearing blocks to paragraphs, toggling a block type by
// whether all of it has that type) would meet the sections themselves, so they join the
// selection's sections first, in the command's own transaction; an edit of the selection joins
// them just before it (`SectionEdits`).

/**
 * Joins the sections from the one holding the selection's start to the one holding its end, in
 * `tr`; with everything selected, the selection goes inside the one section left. Returns
 * whether there was anything to join or to select again.
 */
export function joinSelectedSections(tr: Transaction): boolean {
  const { selection } = tr;
  const { $from, $to } = selection;
  // Everything selected ends outside the sections, where a command finds the sections to wrap
  // instead of the blocks: the selection goes inside the one section left, as it lies in the
  // document when there are no sections.
  const whole = selection instanceof AllSelection && !(selection instanceof WholeSelection);
  const first = $from.index(0);
  const last = $to.depth === 0 ? $to.index(0) - 1 : $to.index(0);
  if (first >= last && !whole) return false;
  joinSections(tr, first, last);
  if (whole) tr.setSelection(wholeSelection(tr.doc));
  return true;
}

/** Joins the sections `first` to `last` (indices into `tr`'s document) into one, in `tr`. */
function joinSections(tr: Transaction, first: number, last: number): void {
  const top = tr.doc.resolve(0);
  // From the last boundary back, so that each join leaves the positions before it as they were.
  for (let index = last; index > first; index--) tr.join(top.posAtIndex(index));
}

/**
 * `command` run on the selection's sections joined. When it does nothing but the join, the join
 * is a layout; when it fails, nothing is dispatched and the sections stay as they were.
 */
export function joiningSections<Args extends unknown[]>(
  command: (...args: Args) => Command,
): (...args: Args) => Command {
  return (...args) =>
    (props) => {
      const { tr, state } = props;
      const untouched = tr.steps.length === 0;
      if (!joinSelectedSections(tr)) return command(...args)(props);
      // The joins lie beside whatever was edited last, and the history would take the command
      // into that edit's undo step; without sections it is a step of its own.
      closeHistory(tr);
      // The state a command reads takes the transaction's document and selection only when its
      // transaction is asked for.
      const joined = state.tr.steps.length;
      const done = command(...args)(props);
      // Nothing done but the join: not an edit, and no undo step (a redo still redoes).
      if (untouched && tr.steps.length === joined) {
        if (done) laidOut(tr);
        else tr.setMeta('preventDispatch', true);
      }
      return done;
    };
}

/** Whether a key edits what is selected (typing over it, deleting it, splitting at it). */
function editingKey(event: KeyboardEvent): boolean {
  if (event.key === 'Backspace' || event.key === 'Delete' || event.key === 'Enter') return true;
  return event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
}

/** Keys that move or select, copy, select everything, undo or redo: none edits the selection. */
const LEAVING = new Set(['a', 'c', 'x', 'v', 'y', 'z', 'home', 'end', 'pageup', 'pagedown', 'tab']);

/**
 * Whether a key is a shortcut that may act on the selected blocks (a list, a quote, a heading, a
 * mark): one held with Ctrl, Meta or Alt that neither moves the caret nor selects, copies, cuts,
 * pastes, undoes or redoes.
 */
function shortcutKey(event: KeyboardEvent): boolean {
  if (!event.ctrlKey && !event.metaKey && !event.altKey) return false;
  const key = event.key.toLowerCase();
  return (
    !key.startsWith('arrow') &&
    !LEAVING.has(key) &&
    !['control', 'meta', 'alt', 'shift'].includes(key)
  );
}

/**
 * Joins the sections of a selection over several of them before a shortcut acts on it, as a
 * layout of its own, everything selected included: the command then runs on blocks in one section
 * and is an undo step as it would be without sections (joined in the command's transaction, the
 * joins lie beside the last edit and the history would take the command into its step).
 */
function joinBeforeShortcut(view: EditorView): false {
  const tr = view.state.tr;
  if (joinSelectedSections(tr)) view.dispatch(laidOut(tr));
  return false;
}

/**
 * Joins the sections of a selection over several of them before an edit of it, as a layout of
 * its own. The browser and the editor's deletion take a range whose ends lie in two sections
 * apart where they would take it whole in one (a deletion from a list item's start into a code
 * block kept the list, where without sections it went), so an edit meets it in one section.
 * Everything selected is replaced whole at the top either way, and stays as it is.
 */
function joinBeforeEdit(view: EditorView): false {
  if (view.state.selection instanceof AllSelection) return false;
  return joinBeforeShortcut(view);
}

/**
 * Before an undo or redo: joins every section when the change it takes back only applies whole
 * over them. The layout cuts sections after a change, and a step of the change reaching over a
 * cut (wrapping a hundred paragraphs back into the list they were lifted out of) no longer
 * applies there; the history leaves such a step out, and the note came back half undone. The
 * undo is tried on the sections as they are and on them joined, in memory; only when the two
 * differ are they joined, for the undo alone.
 */
function joinBeforeHistory(view: EditorView, command: StateCommand): false {
  const { state } = view;
  const done: Transaction[] = [];
  if (state.doc.childCount < 2 || !command(state, (tr) => done.push(tr))) return false;
  const joinAll = () => {
    const tr = state.tr;
    joinSections(tr, 0, state.doc.childCount - 1);
    return joinedForHistory(tr);
  };
  command(state.apply(joinAll()), (tr) => done.push(tr));
  const [apart, together] = done;
  if (apart !== undefined && together !== undefined) {
    if (!flattenSections(apart.doc).eq(flattenSections(together.doc))) view.dispatch(joinAll());
  }
  return false;
}

/** The commands that take the selected blocks at one level, on the selection's sections joined. */
export const SectionCommands = Extension.create({
  name: 'sectionCommands',
  addCommands() {
    return {
      wrapIn: joiningSections(core.wrapIn),
      wrapInList: joiningSections(core.wrapInList),
      lift: joiningSections(core.lift),
      toggleWrap: joiningSections(core.toggleWrap),
      clearNodes: joiningSections(core.clearNodes),
      setNode: joiningSections(core.setNode),
      toggleNode: joiningSections(core.toggleNode),
    };
  },
});

/**
 * Joins a selection's sections before a key, an input, a cut, a paste or a drop edits it, and
 * every section before an undo or redo that needs them joined: ahead of the editor's own keys,
 * which would act on the sections as they are. An input method's composition is left alone: the
 * elements under it must stay.
 */
export const SectionEdits = Extension.create({
  name: 'sectionEdits',
  priority: 1000,
  // A code block's keys tell the document's first block by its position, one further in a
  // section: ArrowUp at the start of a code block opening the note puts a paragraph before it,
  // and Backspace there turns it into one.
  addKeyboardShortcuts() {
    const atNoteStartOfCode = (): ResolvedPos | null => {
      const { empty, $from } = this.editor.state.selection;
      const opening = $from.depth === 2 && $from.index(0) === 0 && $from.index(1) === 0;
      if (!empty || !opening || $from.parentOffset !== 0) return null;
      return $from.parent.type.name === 'codeBlock' ? $from : null;
    };
    const history = (command: StateCommand) => () => joinBeforeHistory(this.editor.view, command);
    return {
      'Mod-z': history(undo),
      'Shift-Mod-z': history(redo),
      'Mod-y': history(redo),
      ArrowUp: () => {
        const $from = atNoteStartOfCode();
        return $from !== null && this.editor.commands.insertDefaultBlock({ pos: $from.before() });
      },
      Backspace: () => atNoteStartOfCode() !== null && this.editor.commands.clearNodes(),
    };
  },
  addProseMirrorPlugins() {
    return [
      new Plugin({
        props: {
          handleKeyDown: (view, event) => {
            if (editingKey(event)) return joinBeforeEdit(view);
            return shortcutKey(event) && joinBeforeShortcut(view);
          },
          handleDOMEvents: {
            beforeinput: (view, event) => {
              if (event.inputType === 'historyUndo') return joinBeforeHistory(view, undo);
              if (event.inputType === 'historyRedo') return joinBeforeHistory(view, redo);
              return joinBeforeEdit(view);
            },
            cut: joinBeforeEdit,
            paste: joinBeforeEdit,
            drop: joinBeforeEdit,
          },
        },
      }),
    ];
  },
});
