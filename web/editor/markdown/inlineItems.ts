import type { Mark, Node as PMNode } from '@tiptap/pm/model';

export type InlineItem =
  | { kind: 'text'; text: string; marks: readonly Mark[]; code: boolean }
  | { kind: 'break'; marks: readonly Mark[] };

const EDGE_SPACE = /^\s+|\s+$/g;

function sameMarks(a: readonly Mark[], b: readonly Mark[]): boolean {
  return a.length === b.length && a.every((mark) => mark.isInSet(b));
}

function minus(marks: readonly Mark[], remove: readonly Mark[]): Mark[] {
  return marks.filter((mark) => !mark.isInSet(remove));
}

function marksOf(item: InlineItem | undefined): readonly Mark[] {
  return item === undefined ? [] : item.marks;
}

/**
 * The inline content of a textblock as items, with the forms Markdown can hold: a line break
 * carries only the marks on both sides of it, a marked span neither begins nor ends with
 * whitespace (that whitespace moves outside the span), and line breaks at the end go.
 */
export function inlineItems(block: PMNode): InlineItem[] {
  const raw: InlineItem[] = [];
  block.forEach((child) => {
    if (child.isText) {
      const code = child.marks.some((mark) => mark.type.name === 'code');
      raw.push({
        kind: 'text',
        text: child.text ?? '',
        marks: code ? [] : child.marks,
        code,
      });
    } else if (child.type.name === 'hardBreak') {
      raw.push({ kind: 'break', marks: [] });
    }
  });
  // Line breaks and whitespace at the very end would be dropped by the reader anyway.
  for (let last = raw.at(-1); last !== undefined; last = raw.at(-1)) {
    if (last.kind === 'text' && !last.code) {
      const text = last.text.replace(/\s+$/, '');
      if (text === last.text) break;
      if (text === '') raw.pop();
      else raw[raw.length - 1] = { ...last, text };
    } else if (last.kind === 'break') raw.pop();
    else break;
  }
  raw.forEach((item, i) => {
    if (item.kind !== 'break') return;
    const before = marksOf(raw[i - 1]);
    const after = marksOf(raw[i + 1]);
    raw[i] = { kind: 'break', marks: before.filter((mark) => mark.isInSet(after)) };
  });

  // Moving whitespace out of one span can leave a neighbour with new edges, so passes repeat
  // until nothing moves.
  let items = raw;
  for (let pass = 0; pass < 8; pass++) {
    const next = moveEdgeSpace(items);
    const previous = items;
    if (next.length === previous.length && next.every((item, i) => sameItem(item, previous[i]))) {
      break;
    }
    items = next;
  }
  return items;
}

function sameItem(a: InlineItem, b: InlineItem | undefined): boolean {
  if (b === undefined || a.kind !== b.kind || !sameMarks(a.marks, b.marks)) return false;
  return a.kind === 'break' || (b.kind === 'text' && a.text === b.text && a.code === b.code);
}

function moveEdgeSpace(raw: InlineItem[]): InlineItem[] {
  const out: InlineItem[] = [];
  const push = (item: InlineItem) => {
    const last = out[out.length - 1];
    if (item.kind === 'text' && item.text === '') return;
    if (
      item.kind === 'text' &&
      last?.kind === 'text' &&
      last.code === item.code &&
      sameMarks(last.marks, item.marks)
    ) {
      out[out.length - 1] = { ...last, text: last.text + item.text };
      return;
    }
    out.push(item);
  };
  raw.forEach((item, i) => {
    if (item.kind !== 'text' || item.code || item.marks.length === 0) {
      push(item);
      return;
    }
    const starting = minus(item.marks, marksOf(out[out.length - 1]));
    const ending = minus(item.marks, marksOf(raw[i + 1]));
    const { text } = item;
    if (text.trim() === '') {
      push({ ...item, marks: minus(minus(item.marks, starting), ending) });
      return;
    }
    const lead = /^\s*/.exec(text)?.[0] ?? '';
    const trail = /\s*$/.exec(text)?.[0] ?? '';
    if (lead === '' && trail === '') {
      push(item);
      return;
    }
    push({ ...item, text: lead, marks: minus(item.marks, starting) });
    push({ ...item, text: text.replace(EDGE_SPACE, '') });
    push({ ...item, text: trail, marks: minus(item.marks, ending) });
  });
  return out;
}
