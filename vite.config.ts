import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vite';
import { markdownItFields } from './web/editor/markdown/markdownItFields';

// Build settings: where the account authority and the public note service live.
// They default to the local services that `make run` starts.
const AUTHORITY_URL = process.env.KORVO_AUTHORITY_URL ?? 'https://localhost:7443';
const PUBLIC_SERVICE_URL = process.env.KORVO_PUBLIC_SERVICE_URL ?? 'https://localhost:7444/c';

export default defineConfig({
  root: 'web',
  publicDir: 'public',
  plugins: [react(), tailwindcss(), markdownItFields()],
  define: {
    __AUTHORITY_URL__: JSON.stringify(AUTHORITY_URL),
    __PUBLIC_SERVICE_URL__: JSON.stringify(PUBLIC_SERVICE_URL),
  },
  build: {
    outDir: '../build/web',
    emptyOutDir: true,
    target: 'es2022',
  },
});
