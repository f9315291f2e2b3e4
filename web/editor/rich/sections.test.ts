import { getSchema } from '@tiptap/core';
import { Fragment, Slice, type Node as PMNode } from '@tiptap/pm/model';
import { AllSelection, EditorState, TextSelection, type Selection } from '@tiptap/pm/state';
import fc from 'fast-check';
import { describe, expect, test } from 'vitest';
import { readMarkdown } from '../markdown/read';
import { writeMarkdown } from '../markdown/write';
import { documentExtensions } from './documentExtensions';
import { layOutSections, MAX_BLOCKS } from './sectionLayout';
import { flattenSections, SECTION_BLOCKS, sectionedJSON, withoutSections } from './sections';

const schema = getSchema(documentExtensions({ editing: true }));

/** A document of sections holding `sizes` paragraphs, numbered through the document. */
function sectioned(sizes: readonly number[]): PMNode {
  let number = 0;
  const paragraph = () => schema.node('paragraph', null, schema.text(`b${number++}`));
  return schema.node(
    'doc',
    null,
    sizes.map((size) => schema.node('section', null, Array.from({ length: size }, paragraph))),
  );
}

const sizesOf = (doc: PMNode) => {
  const sizes: number[] = [];
  doc.forEach((section) => sizes.push(section.childCount));
  return sizes;
};

const blocksOf = (doc: PMNode) => {
  const blocks: PMNode[] = [];
  doc.forEach((section) => section.forEach((block) => blocks.push(block)));
  return blocks;
};

/** A position inside the paragraph that is block `index` of the document. */
function inBlock(doc: PMNode, index: number): number {
  let seen = 0;
  let found = -1;
  doc.forEach((section, sectionOffset) => {
    section.forEach((_block, blockOffset) => {
      if (seen++ === index) found = sectionOffset + 1 + blockOffset + 2;
    });
  });
  if (found < 0) throw new Error(`no block ${index}`);
  return found;
}

/** Lays out the sections of `doc` around `selection`: the new document and selection. */
function layOut(doc: PMNode, select: (doc: PMNode) => Selection) {
  const state = EditorState.create({ schema, doc, selection: select(doc) });
  const tr = state.tr;
  const changed = layOutSections(tr, state.selection);
  return { changed, doc: tr.doc, selection: tr.selection };
}

const caret = (index: number) => (doc: PMNode) => TextSelection.create(doc, inBlock(doc, index));
const range = (from: number, to: number) => (doc: PMNode) =>
  TextSelection.create(doc, inBlock(doc, from), inBlock(doc, to));

describe('sections around the selection', () => {
  test.each([
    [
      'a caret in a section first block merges it with the one before',
      [32, 32, 32],
      caret(32),
      [64, 32],
    ],
    [
      'a caret in a section last block merges it with the one after',
      [32, 32, 32],
      caret(31),
      [64, 32],
    ],
    ['a caret inside a section changes nothing', [32, 32, 32], caret(40), [32, 32, 32]],
    ['the document first and last blocks stay where they are', [32, 32], caret(0), [32, 32]],
    ['the document last block stays where it is', [32, 32], caret(63), [32, 32]],
    [
      'a selection over several sections keeps each end off its section edge, and the rest',
      [32, 32, 32, 32, 32],
      range(32, 127),
      [64, 32, 64],
    ],
    ['a long section near the caret is cut', [100], caret(70), [32, 32, 36]],
    ['a long section is not cut beside the caret', [100], caret(32), [34, 32, 34]],
    ['a small section near the caret joins its neighbour', [32, 3, 32], caret(10), [35, 32]],
    ['a single paragraph', [1], caret(0), [1]],
  ])('%s', (_name, sizes, select, expected) => {
    const { doc } = layOut(sectioned(sizes), select);
    expect(sizesOf(doc)).toEqual(expected);
  });

  test('selecting everything leaves the sections as they are', () => {
    const doc = sectioned([32, 32, 32, 32]);
    const all = layOut(doc, (at) => new AllSelection(at));
    expect(all.changed).toBe(false);
    expect(all.doc).toBe(doc);
  });

  test('any layout keeps the blocks, keeps the ends off section edges, changes only near them and is stable', () => {
    fc.assert(
      fc.property(
        fc.array(fc.integer({ min: 1, max: 120 }), { minLength: 1, maxLength: 8 }),
        fc.nat(),
        fc.nat(),
        (sizes, a, b) => {
          const doc = sectioned(sizes);
          const count = sizes.reduce((sum, size) => sum + size, 0);
          const [from, to] = [a % count, b % count].sort((x, y) => x - y) as [number, number];
          const out = layOut(doc, range(from, to));
          // The same block objects in the same order: nothing written changes.
          expect(blocksOf(out.doc)).toEqual(blocksOf(doc));
          blocksOf(out.doc).forEach((block, index) => expect(block).toBe(blocksOf(doc)[index]));
          // Neither end at its section's edge but the document's; one section stays one.
          const { $from, $to } = out.selection;
          const last = out.doc.childCount - 1;
          if ($from.index(0) > 0) expect($from.index(1)).toBeGreaterThan(0);
          if ($to.index(0) < last) expect($to.index(1)).toBeLessThan($to.node(1).childCount - 1);
          const [fromSection, toSection] = [sectionOfBlock(doc, from), sectionOfBlock(doc, to)];
          if (fromSection === toSection) expect($from.index(0)).toBe($to.index(0));
          // Sections away from both ends are the same objects as before.
          const near = (index: number) =>
            Math.abs(index - fromSection) <= 1 || Math.abs(index - toSection) <= 1;
          const kept = new Set(out.doc.content.content);
          doc.forEach((node, _offset, index) => {
            if (!near(index)) expect(kept.has(node)).toBe(true);
          });
          // Near the ends, sections that hold neither keep within bounds.
          const untouched = new Set(doc.content.content);
          out.doc.forEach((node, _offset, index) => {
            if (index !== $from.index(0) && index !== $to.index(0) && !untouched.has(node)) {
              expect(node.childCount).toBeLessThanOrEqual(MAX_BLOCKS);
            }
          });
          // Laid out again, the sections settle within a few rounds (the sections looked at
          // move with the selection's ends).
          let settled = out;
          for (let round = 0; round < 3 && settled.changed; round++) {
            const at = settled.selection;
            settled = layOut(settled.doc, (next) => TextSelection.create(next, at.from, at.to));
          }
          expect(settled.changed).toBe(false);
        },
      ),
      { seed: 15, numRuns: 300 },
    );
  });
});

function sectionOfBlock(doc: PMNode, block: number): number {
  let seen = 0;
  for (let index = 0; index < doc.childCount; index++) {
    seen += doc.child(index).childCount;
    if (block < seen) return index;
  }
  return doc.childCount - 1;
}

describe('the editor content and the written text', () => {
  test('sections hold the blocks in order and are taken away for writing', () => {
    const markdown = Array.from({ length: 70 }, (_, index) => `p${index}`).join('\n\n');
    const flat = readMarkdown(markdown);
    const doc = schema.nodeFromJSON(sectionedJSON(flat));
    expect(sizesOf(doc)).toEqual([SECTION_BLOCKS, SECTION_BLOCKS, 70 - 2 * SECTION_BLOCKS]);
    expect(writeMarkdown(flattenSections(doc))).toBe(markdown);
    expect(sizesOf(schema.nodeFromJSON(sectionedJSON(readMarkdown(''))))).toEqual([1]);
  });

  test('a copied slice holds blocks, not sections', () => {
    const doc = sectioned([2, 2]);
    const slice = doc.slice(inBlock(doc, 1), inBlock(doc, 2));
    expect(slice.content.firstChild?.type.name).toBe('section');
    const copied = withoutSections(slice);
    expect(copied.content.childCount).toBe(2);
    expect([copied.openStart, copied.openEnd]).toEqual([1, 1]);
    expect(copied.content.firstChild?.textContent).toBe('1');
    const whole = withoutSections(new Slice(doc.content, 0, 0));
    expect(whole.content.childCount).toBe(4);
    expect(withoutSections(new Slice(Fragment.empty, 0, 0))).toEqual(
      new Slice(Fragment.empty, 0, 0),
    );
  });
});
