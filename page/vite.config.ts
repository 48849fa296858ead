import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// Every note window loads the page from memory at start-up: one document that carries its script
// and styles loads without further requests.
function inlineScriptAndStyles(): Plugin {
  return {
    name: 'inline-script-and-styles',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const html = bundle['index.html'];
      if (html?.type !== 'asset') throw new Error('the build made no index.html');
      let page = String(html.source);
      for (const [fileName, output] of Object.entries(bundle)) {
        let tag: string;
        let inline: string;
        if (output.type === 'chunk') {
          tag = `<script type="module" crossorigin src="./${fileName}"></script>`;
          // Nothing in the script may end its element or open a comment the parser would follow.
          inline = `<script type="module">${output.code.replace(/<\/(script)/gi, '<\\/$1').replaceAll('<!--', '<\\!--')}</script>`;
        } else if (fileName.endsWith('.css')) {
          tag = `<link rel="stylesheet" crossorigin href="./${fileName}">`;
          inline = `<style>${String(output.source)}</style>`;
        } else {
          continue;
        }
        if (!page.includes(tag)) throw new Error(`index.html does not load ${fileName}`);
        page = page.replace(tag, () => inline);
        delete bundle[fileName];
      }
      html.source = page;
    },
  };
}

export default defineConfig({
  // The shell serves the page from its own scheme, so every URL in the build stays relative.
  base: './',
  plugins: [inlineScriptAndStyles()],
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'preact' },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The page has one script and preloads nothing.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/setup.ts'],
    // A zone with daylight saving time, so calendar arithmetic that assumes 24-hour days fails.
    env: { TZ: 'Europe/Berlin' },
  },
});
