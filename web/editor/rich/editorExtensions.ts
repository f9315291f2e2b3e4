import { Extension, type AnyExtension } from '@tiptap/core';
import { documentExtensions } from './documentExtensions';
import { imageNodeView } from './imageNodeView';
import { LiveBlocks } from './liveBlocks';
import { SectionCommands, SectionEdits } from './sectionCommands';
import { SectionLists } from './sectionLists';
import { Sections } from './sectionsExtension';

// Keys the node extensions leave out.
const ExtraKeys = Extension.create({
  name: 'noteKeys',
  addKeyboardShortcuts() {
    return {
      'Mod-Enter': () => this.editor.commands.setHardBreak(),
    };
  },
});

/** Everything the rich editor runs: the document model, history, cursors, keys, sections and layout. */
export function editorExtensions(): AnyExtension[] {
  return [
    ...documentExtensions({ editing: true, imageNodeView }),
    ExtraKeys,
    Sections,
    SectionCommands,
    SectionEdits,
    SectionLists,
    LiveBlocks,
  ];
}
