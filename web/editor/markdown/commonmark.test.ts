import { createRequire } from 'node:module';
import { describe, expect, test } from 'vitest';
import { canonicalForm } from './canonicalForm';
import { readMarkdown } from './read';
import { writeMarkdown } from './write';

interface SpecExample {
  markdown: string;
  section: string;
  number: number;
}

const { tests } = createRequire(import.meta.url)('commonmark-spec') as { tests: SpecExample[] };

describe('the CommonMark examples', () => {
  test.each(tests.map((example) => [example.number, example.section, example.markdown] as const))(
    'example %i (%s) reads into a valid document that survives writing',
    (_number, _section, markdown) => {
      const doc = readMarkdown(markdown);
      doc.check();
      const written = writeMarkdown(doc);
      expect(readMarkdown(written).toJSON(), written).toEqual(canonicalForm(doc).toJSON());
    },
  );
});
