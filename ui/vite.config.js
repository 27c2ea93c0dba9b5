import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The build output is embedded into the launcher binary at build time; file
// names keep their content hash so the page and its scripts always agree.
export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    target: 'es2022',
    // The 3D library of the skin preview is one chunk, loaded only when the
    // appearance panel first shows a skin.
    chunkSizeWarningLimit: 600,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{js,jsx}'],
  },
});
