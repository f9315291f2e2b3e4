// Realistic note records for the sync benchmarks: a heading, a few paragraphs, a list.
import type { Note } from '../../web/store/noteRecords';

export function sampleNote(i: number): Note {
  const id = `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
  const contentMarkdown = [
    `# Meeting notes ${i} for the quarterly planning review`,
    '',
    `Discussed the roadmap for item ${i}; see [the plan](https://example.test/plan/${i}).`,
    '',
    '- first point with **bold** text',
    '- second point with `code`',
    '',
    'Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt.',
  ].join('\n');
  return {
    id,
    notebookId: i % 5 === 0 ? null : `nb-${i % 7}`,
    title: `Meeting notes ${i} for the`,
    titleManual: false,
    format: 'md',
    contentMarkdown,
    contentHtml: null,
    tagIds: [],
    updatedAt: new Date(1_760_000_000_000 + i * 1000).toISOString(),
    isDeleted: false,
    commitId: `commit-${i}`,
  };
}
