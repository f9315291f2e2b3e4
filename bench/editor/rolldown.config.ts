// The editor benchmark's page is built with the same markdown-it step as the app.
import { defineConfig } from 'rolldown';
import { markdownItFields } from '../../web/editor/markdown/markdownItFields';

export default defineConfig({
  input: 'bench/editor/editor-page.ts',
  platform: 'browser',
  plugins: [markdownItFields()],
  output: { file: 'build/bench/editor-page.js', format: 'esm' },
});
