import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The page-test build of the launcher page (never shipped): the same sources
// with the harness entry, written beside the native build.
const ui = fileURLToPath(new URL('..', import.meta.url));

export default defineConfig({
  root: ui,
  plugins: [react()],
  base: '/',
  logLevel: 'warn',
  build: {
    outDir: fileURLToPath(new URL('../../build/page-harness', import.meta.url)),
    emptyOutDir: true,
    target: 'es2022',
    rollupOptions: { input: fileURLToPath(new URL('harness.html', import.meta.url)) },
  },
});
