import fc from 'fast-check';
import { Fragment, type Node as PMNode } from '@tiptap/pm/model';
import { describe, expect, test } from 'vitest';
import { noteSchema as schema } from './schema';
import { writeMarkdown } from './write';

// Writing remembers the text of unchanged nodes and of runs of unchanged top-level blocks. An
// editor's next document shares every untouched block with the one before, so the edits below
// do the same; a copy rebuilt from JSON shares nothing and is written from scratch.
const fresh = (doc: PMNode) => writeMarkdown(schema.nodeFromJSON(doc.toJSON()));

const paragraph = (text: string) =>
  schema.node('paragraph', null, text === '' ? [] : [schema.text(text)]);
const list = (type: 'bulletList' | 'orderedList' | 'taskList', text: string) => {
  const item = schema.node(type === 'taskList' ? 'taskItem' : 'listItem', null, [paragraph(text)]);
  return schema.node(type, null, [item]);
};

// Mostly bullet lists, so that runs of lists of one kind (whose markers alternate) cross the
// edges of the remembered runs.
const block = fc.oneof(
  fc.constantFrom('a', '').map(paragraph),
  { arbitrary: fc.constantFrom('x', 'y').map((text) => list('bulletList', text)), weight: 4 },
  fc.constantFrom('x', 'y').map((text) => list('taskList', text)),
  fc.constantFrom('x', 'y').map((text) => list('orderedList', text)),
  fc.constant(schema.node('heading', { level: 2 }, [schema.text('h')])),
);

type Edit =
  | { kind: 'insert'; at: number; block: PMNode }
  | { kind: 'delete'; at: number }
  | { kind: 'replace'; at: number; block: PMNode };

// Edits land often at the edges of the runs (32 blocks), where a change before a run alters
// how the run's first block is written.
const at = fc.oneof(fc.nat(), fc.constantFrom(30, 31, 32, 33, 63, 64));
const edit: fc.Arbitrary<Edit> = fc.oneof(
  fc.record({ kind: fc.constant('insert' as const), at, block }),
  fc.record({ kind: fc.constant('delete' as const), at }),
  fc.record({ kind: fc.constant('replace' as const), at, block }),
);

function apply(doc: PMNode, change: Edit): PMNode {
  const blocks: PMNode[] = [];
  doc.forEach((child) => blocks.push(child));
  const at = change.at % (blocks.length + (change.kind === 'insert' ? 1 : 0));
  if (change.kind === 'insert') blocks.splice(at, 0, change.block);
  else if (blocks.length > 1 && change.kind === 'delete') blocks.splice(at, 1);
  else if (change.kind === 'replace') blocks.splice(at, 1, change.block);
  return doc.copy(Fragment.fromArray(blocks));
}

describe('writing after edits', () => {
  test('gives the text a fresh write gives, across runs of remembered blocks', () => {
    fc.assert(
      fc.property(
        fc.array(block, { minLength: 33, maxLength: 100, size: 'max' }),
        fc.array(edit, { maxLength: 12 }),
        (blocks, edits) => {
          let doc = schema.node('doc', null, blocks);
          writeMarkdown(doc);
          for (const change of edits) {
            doc = apply(doc, change);
            expect(writeMarkdown(doc)).toBe(fresh(doc));
          }
        },
      ),
      { seed: 15, numRuns: 150 },
    );
  });
});
