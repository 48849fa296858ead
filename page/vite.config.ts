import { defineConfig } from 'vitest/config';
import { accessibleNames } from './plugins/accessible_names.ts';
import { cardLook } from './plugins/card_look.ts';
import { classicScript } from './plugins/classic_script.ts';
import { iconMarkup } from './plugins/icon_markup.ts';

export default defineConfig({
  // The shell serves the page from its own scheme, so every URL in the build stays relative.
  base: './',
  plugins: [iconMarkup(), classicScript(), accessibleNames(), cardLook()],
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
