import type { Node as PMNode, ResolvedPos } from '@tiptap/pm/model';
import type { Selection, Transaction } from '@tiptap/pm/state';
import { SECTION_BLOCKS } from './sections';

// Commands see blocks, not sections: a caret in a section's first or last block (where
// Backspace or Delete joins it with the block beyond, and a line up or down lands in it) would
// meet the section's edge itself. So the sections around each end of the selection are laid out
// so that neither end's block is its section's first or last, unless it is the document's; a
// selection within a section is kept within it. A selection over several sections leaves the
// sections between its ends as they are (the commands that need its blocks at one level join
// them, sectionCommands.ts). The sections near the ends are kept between MIN_BLOCKS and
// MAX_BLOCKS blocks where they can be; sections elsewhere are left as they are.

export const MAX_BLOCKS = 2 * SECTION_BLOCKS;
const MIN_BLOCKS = SECTION_BLOCKS / 2;

/** A run of top-level blocks kept in one section, as indices into a run of blocks. */
interface SelectedBlocks {
  first: number;
  last: number;
}

/**
 * Where a run of sections holding `total` blocks should be cut (ascending block indices: a cut
 * at `c` starts a section with block `c`), given its cuts now. Cuts that would put a kept run
 * of blocks at a section's edge or in two sections go; sections over MAX_BLOCKS are cut into
 * SECTION_BLOCKS where the kept runs allow; sections under MIN_BLOCKS join a neighbour while
 * the two stay within MAX_BLOCKS.
 */
function layoutCuts(total: number, cuts: readonly number[], kept: SelectedBlocks[]): number[] {
  const keeping = (cut: number) => kept.find(({ first, last }) => cut >= first && cut <= last + 1);
  const allowed = (cut: number) => cut > 0 && cut < total && keeping(cut) === undefined;
  const split: number[] = [];
  let start = 0;
  for (const end of [...cuts.filter(allowed), total]) {
    let from = start;
    while (end - from > MAX_BLOCKS) {
      let cut = from + SECTION_BLOCKS;
      const around = keeping(cut);
      if (around !== undefined) {
        // Around kept blocks: just after them if that keeps the section within bounds, else
        // just before them.
        const after = around.last + 2;
        const before = around.first - 1;
        if (after < end && after - from <= MAX_BLOCKS) cut = after;
        else if (before > from) cut = before;
        else cut = after;
      }
      if (cut <= from || cut >= end || !allowed(cut)) break;
      split.push(cut);
      from = cut;
    }
    if (end < total) split.push(end);
    start = end;
  }
  return joinSmall(split, total);
}

function joinSmall(cuts: number[], total: number): number[] {
  const out = [...cuts];
  for (let index = 0; index < out.length;) {
    const before = (out[index - 1] ?? 0) as number;
    const at = out[index] as number;
    const after = (out[index + 1] ?? total) as number;
    const left = at - before;
    const right = after - at;
    if ((left < MIN_BLOCKS || right < MIN_BLOCKS) && left + right <= MAX_BLOCKS) {
      out.splice(index, 1);
    } else index++;
  }
  return out;
}

/** A position's top-level block: its section's index and the block's index in it. */
interface BlockAt {
  section: number;
  block: number;
}

/**
 * The block at a selection's end. Between blocks (a gap cursor, a selected image, the whole
 * document) `side` picks the block after the start and the block before the end.
 */
function blockAt(doc: PMNode, $pos: ResolvedPos, side: 'start' | 'end'): BlockAt {
  if ($pos.depth === 0) {
    const index = $pos.index(0);
    if (side === 'start') return { section: Math.min(index, doc.childCount - 1), block: 0 };
    if (index === 0) return { section: 0, block: 0 };
    return { section: index - 1, block: doc.child(index - 1).childCount - 1 };
  }
  const section = $pos.index(0);
  if ($pos.depth >= 2) return { section, block: $pos.index(1) };
  const index = $pos.index(1);
  if (side === 'start') return { section, block: Math.min(index, $pos.parent.childCount - 1) };
  return { section, block: Math.max(0, index - 1) };
}

/**
 * Lays out the sections around `selection` (a selection of `tr`'s document) as `layoutCuts`
 * decides, in `tr`; returns whether anything changed. Only the sections holding the
 * selection's ends and their neighbours are looked at.
 */
export function layOutSections(tr: Transaction, selection: Selection): boolean {
  const start = blockAt(tr.doc, selection.$from, 'start');
  const end = blockAt(tr.doc, selection.$to, 'end');
  if (start.section === end.section) return layOutAround(tr, start.section, [[start, end]]);
  // Over several sections: around its end first, then around its start, where the first
  // layout has left it; the layout around the start keeps the end's block where it is too.
  const steps = tr.steps.length;
  const changed = layOutAround(tr, end.section, [[end, end]]);
  const mapping = tr.mapping.slice(steps);
  const at = (pos: number, side: 'start' | 'end') =>
    blockAt(tr.doc, tr.doc.resolve(mapping.map(pos, side === 'start' ? 1 : -1)), side);
  const [from, to] = [at(selection.from, 'start'), at(selection.to, 'end')];
  const spans: [BlockAt, BlockAt][] =
    from.section === to.section
      ? [[from, to]]
      : [
          [from, from],
          [to, to],
        ];
  return layOutAround(tr, from.section, spans) || changed;
}

/**
 * Lays out the sections either side of `section`, keeping each span of blocks (from, to, as
 * block positions in the document) that lies among them in one section and off its edges.
 */
function layOutAround(tr: Transaction, section: number, spans: [BlockAt, BlockAt][]): boolean {
  const { doc } = tr;
  const lo = Math.max(0, section - 1);
  const hi = Math.min(doc.childCount - 1, section + 1);
  // The run's present cuts, and the kept blocks, as block indices into the run.
  const cuts: number[] = [];
  const offsets: number[] = [];
  let total = 0;
  for (let index = lo; index <= hi; index++) {
    if (index > lo) cuts.push(total);
    offsets.push(total);
    total += doc.child(index).childCount;
  }
  const indexOf = (at: BlockAt) => (offsets[at.section - lo] as number) + at.block;
  const kept = spans
    .filter(([from, to]) => from.section >= lo && to.section <= hi)
    .map(([from, to]) => {
      const [first, last] = [indexOf(from), indexOf(to)].sort((a, b) => a - b) as [number, number];
      return { first, last };
    });
  const wanted = layoutCuts(total, cuts, kept);
  if (wanted.length === cuts.length && wanted.every((cut, index) => cut === cuts[index])) {
    return false;
  }
  // The position of every cut, old and new, in the document as it is; applied from the last
  // one back, so that each change leaves the positions before it where they were.
  const joins = new Set(cuts.filter((cut) => !wanted.includes(cut)));
  const splits = new Set(wanted.filter((cut) => !cuts.includes(cut)));
  const changes: { pos: number; join: boolean }[] = [];
  let pos = lo === 0 ? 0 : doc.resolve(0).posAtIndex(lo);
  let index = 0;
  for (let at = lo; at <= hi; at++) {
    const node = doc.child(at);
    if (joins.has(index)) changes.push({ pos, join: true });
    let inner = pos + 1;
    for (let block = 0; block < node.childCount; block++) {
      if (block > 0 && splits.has(index)) changes.push({ pos: inner, join: false });
      inner += node.child(block).nodeSize;
      index++;
    }
    pos += node.nodeSize;
  }
  for (const change of changes.reverse()) {
    if (change.join) tr.join(change.pos);
    else tr.split(change.pos);
  }
  return true;
}
