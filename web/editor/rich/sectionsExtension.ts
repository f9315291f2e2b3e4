import { Extension } from '@tiptap/core';
import { isHistoryTransaction } from '@tiptap/pm/history';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { NEEDS_PARAGRAPH_AFTER } from '../markdown/trailingParagraph';
import { layOutSections } from './sectionLayout';

/** The layout's plugin; its meta marks a transaction asking for a layout, or one laying out. */
const settle = new PluginKey('sectionLayout');
const LAID_OUT = 'laid out';
const JOINED = 'joined for an undo';

/** The empty paragraph that follows a last block one cannot type after (a list, a table...). */
function trailingParagraph(state: EditorState): Transaction | null {
  const last = state.doc.lastChild?.lastChild;
  if (last === null || last === undefined || !NEEDS_PARAGRAPH_AFTER.has(last.type.name)) {
    return null;
  }
  const paragraph = state.schema.nodes.paragraph;
  if (paragraph === undefined) return null;
  // Inside the last section, before its end.
  return state.tr.insert(state.doc.content.size - 1, paragraph.create());
}

/**
 * Whether a change of the editor's document only laid its sections out (the transaction that
 * was dispatched, and what was appended to it, changed nothing or only laid out): not an edit.
 */
export function onlyLaidOut(transaction: Transaction, appended: readonly Transaction[]): boolean {
  return [transaction, ...appended].every(
    (tr) => !tr.docChanged || tr.getMeta(settle) === LAID_OUT || tr.getMeta(settle) === JOINED,
  );
}

/**
 * `tr` marked as joining sections for the undo or redo that comes next: not an edit, no undo
 * step, and not laid out again before it.
 */
export function joinedForHistory(tr: Transaction): Transaction {
  return tr.setMeta('addToHistory', false).setMeta(settle, JOINED);
}

/** `tr` marked as laying sections out only: neither an edit nor an undo step. */
export function laidOut(tr: Transaction): Transaction {
  return tr.setMeta('addToHistory', false).setMeta(settle, LAID_OUT);
}

/**
 * Keeps the editor's sections laid out around the selection (sectionLayout.ts), and the
 * trailing paragraph in the last section. Laying out is not an edit: it is left out of the
 * undo history, and the editor does not report it as a change (`onlyLaidOut`); the written text
 * does not hold sections.
 */
export const Sections = Extension.create({
  name: 'sections',
  // Its plugins come after the editor's own: a deletion of everything leaves, in a section, the
  // first block emptied (a quote, a list), where the document's own empties to one paragraph;
  // the editor then turns that block into a paragraph, and only after that is a trailing
  // paragraph wanted or not (before it, the two made two empty paragraphs).
  priority: 99,
  addProseMirrorPlugins() {
    // While a mouse button is down, the browser is extending a selection over the blocks'
    // elements; merging sections would replace them under it. The layout waits for the release.
    let pressed = false;
    const askForLayout = (view: EditorView | null) => {
      if (view !== null && !view.isDestroyed) view.dispatch(view.state.tr.setMeta(settle, true));
    };
    const release = (view: EditorView) => {
      if (!pressed) return;
      pressed = false;
      askForLayout(view);
    };
    let current: EditorView | null = null;
    return [
      new Plugin({
        appendTransaction: (transactions, _old, state) =>
          transactions.some((tr) => tr.docChanged) ? trailingParagraph(state) : null,
      }),
      new Plugin({
        key: settle,
        appendTransaction(transactions, _old, state) {
          if (pressed || transactions.some((tr) => tr.getMeta(settle) === JOINED)) return null;
          const moved = transactions.some(
            (tr) => tr.docChanged || tr.selectionSet || tr.getMeta(settle) === true,
          );
          if (!moved) return null;
          // An undo or redo takes what is appended to it into the history as its own (a redo
          // would undo it), so after one the layout comes in a transaction of its own, before the
          // next event.
          if (transactions.some(isHistoryTransaction)) {
            queueMicrotask(() => askForLayout(current));
            return null;
          }
          const tr = state.tr;
          if (!layOutSections(tr, state.selection)) return null;
          return laidOut(tr);
        },
        view(view) {
          current = view;
          return {
            destroy: () => {
              current = null;
            },
          };
        },
        props: {
          handleDOMEvents: {
            mousedown(view, event) {
              if (event.button !== 0) return false;
              pressed = true;
              const up = () => {
                window.removeEventListener('mouseup', up, true);
                window.removeEventListener('dragend', up, true);
                release(view);
              };
              window.addEventListener('mouseup', up, true);
              window.addEventListener('dragend', up, true);
              return false;
            },
            // A key pressed while the button is still down acts on laid-out sections.
            keydown(view) {
              release(view);
              return false;
            },
          },
        },
      }),
    ];
  },
});
