import type { Editor } from '@tiptap/core';

export interface ToolbarState {
  ready: boolean;
  headingLevel: number | null;
  bold: boolean;
  italic: boolean;
  strike: boolean;
  code: boolean;
  bulletList: boolean;
  orderedList: boolean;
  taskList: boolean;
  blockquote: boolean;
  codeBlock: boolean;
  link: boolean;
  inTable: boolean;
  inHeaderRow: boolean;
}

/** What the toolbar shows as active at the selection. */
export function toolbarState(editor: Editor | null): ToolbarState {
  if (editor === null || editor.isDestroyed) {
    return {
      ready: false,
      headingLevel: null,
      bold: false,
      italic: false,
      strike: false,
      code: false,
      bulletList: false,
      orderedList: false,
      taskList: false,
      blockquote: false,
      codeBlock: false,
      link: false,
      inTable: false,
      inHeaderRow: false,
    };
  }
  const { $from } = editor.state.selection;
  let headingLevel: number | null = null;
  let inHeaderRow = false;
  for (let depth = $from.depth; depth > 0; depth--) {
    const node = $from.node(depth);
    if (node.type.name === 'heading') headingLevel = node.attrs.level as number;
    if (node.type.name === 'tableHeader') inHeaderRow = true;
  }
  return {
    ready: true,
    headingLevel,
    bold: editor.isActive('bold'),
    italic: editor.isActive('italic'),
    strike: editor.isActive('strike'),
    code: editor.isActive('code'),
    bulletList: editor.isActive('bulletList'),
    orderedList: editor.isActive('orderedList'),
    taskList: editor.isActive('taskList'),
    blockquote: editor.isActive('blockquote'),
    codeBlock: editor.isActive('codeBlock'),
    link: editor.isActive('link'),
    inTable: editor.isActive('table'),
    inHeaderRow,
  };
}

/** The block menu button's short name: "H1" to "H3", otherwise the paragraph's. */
export function blockShortName(level: number | null, paragraphShort: string): string {
  return level !== null && level <= 3 ? `H${level}` : paragraphShort;
}
