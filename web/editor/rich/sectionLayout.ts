import type { Node as PMNode, ResolvedPos } from '@tiptap/pm/model';
import { AllSelection, type Selection, type Transaction } from '@tiptap/pm/state';
import { SECTION_BLOCKS } from './sections';
import { WholeSelection, wholeSelection } from './wholeSelection';

// Commands see blocks, not sections: a selection reaching over a section's edge, or a caret in
// a section's first or last block (where Backspace or Delete joins it with the block beyond),
// would meet the edge itself. So the sections around the selection are merged first: its ends
// always lie in one section, and neither end's block is that section's first or last, unless it
// is the document's. The sections near the selection are kept between MIN_BLOCKS and
// MAX_BLOCKS blocks where they can be; sections elsewhere are left as they are.

export const MAX_BLOCKS = 2 * SECTION_BLOCKS;
const MIN_BLOCKS = SECTION_BLOCKS / 2;

/** The first and last top-level block the selection touches, as indices into a run of blocks. */
interface SelectedBlocks {
  first: number;
  last: number;
}

/**
 * Where a run of sections holding `total` blocks should be cut (ascending block indices: a cut
 * at `c` starts a section with block `c`), given its cuts now. Cuts that would put the
 * selection's blocks at a section's edge or in two sections go; sections over MAX_BLOCKS are
 * cut into SECTION_BLOCKS where the selection allows; sections under MIN_BLOCKS join a
 * neighbour while the two stay within MAX_BLOCKS.
 */
function layoutCuts(
  total: number,
  cuts: readonly number[],
  { first, last }: SelectedBlocks,
): number[] {
  const allowed = (cut: number) => cut > 0 && cut < total && (cut < first || cut > last + 1);
  const split: number[] = [];
  let start = 0;
  for (const end of [...cuts.filter(allowed), total]) {
    let from = start;
    while (end - from > MAX_BLOCKS) {
      let cut = from + SECTION_BLOCKS;
      if (!allowed(cut)) {
        // Around the selection: just after it if that keeps the section within bounds, else
        // just before it.
        const after = last + 2;
        const before = first - 1;
        if (after < end && after - from <= MAX_BLOCKS) cut = after;
        else if (before > from) cut = before;
        else cut = after;
      }
      if (cut <= from || cut >= end) break;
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
 * Merges, cuts and joins the sections around `selection` (a selection of `tr`'s document) as
 * `layoutCuts` decides, in `tr`; returns whether anything changed. Only the selection's
 * sections and their neighbours are looked at. With everything selected the sections become
 * one, and the selection goes inside it (wholeSelection.ts).
 */
export function layOutSections(tr: Transaction, selection: Selection): boolean {
  const changed = layOutAround(tr, selection);
  // Everything selected: the sections are one now, and the selection's ends go inside it.
  if (
    selection instanceof AllSelection &&
    !(selection instanceof WholeSelection) &&
    tr.doc.childCount === 1
  ) {
    tr.setSelection(wholeSelection(tr.doc));
    return true;
  }
  return changed;
}

function layOutAround(tr: Transaction, selection: Selection): boolean {
  const { doc } = tr;
  const start = blockAt(doc, selection.$from, 'start');
  const end = blockAt(doc, selection.$to, 'end');
  const lo = Math.max(0, Math.min(start.section, end.section) - 1);
  const hi = Math.min(doc.childCount - 1, Math.max(start.section, end.section) + 1);
  // The run's present cuts, and the selection's blocks, as block indices into the run.
  const cuts: number[] = [];
  const offsets: number[] = [];
  let total = 0;
  for (let section = lo; section <= hi; section++) {
    if (section > lo) cuts.push(total);
    offsets.push(total);
    total += doc.child(section).childCount;
  }
  const indexOf = (at: BlockAt) => (offsets[at.section - lo] as number) + at.block;
  const [first, last] = [indexOf(start), indexOf(end)].sort((a, b) => a - b) as [number, number];
  const wanted = layoutCuts(total, cuts, { first, last });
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
  for (let section = lo; section <= hi; section++) {
    const node = doc.child(section);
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
