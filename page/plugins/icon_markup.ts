import { Window } from 'happy-dom';
import { h, render, type ComponentType } from 'preact';
import { Bell, Check, EyeOff, GripHorizontal, Pin, Plus, X, type LucideProps } from 'lucide-preact';
import type { Plugin } from 'vite';

// The page's icons, rendered once at build time by Preact from lucide-preact's components. Drawn in
// the page by script, every note window's script realm pays for the SVG elements' bindings (about
// 0.2 MB a window); the same markup set as inner HTML costs next to nothing.
const TOOLBAR = { size: 16, strokeWidth: 2.2 };
const ICONS = {
  gripHorizontal: [GripHorizontal, TOOLBAR],
  plus: [Plus, TOOLBAR],
  pin: [Pin, TOOLBAR],
  bell: [Bell, TOOLBAR],
  eyeOff: [EyeOff, TOOLBAR],
  check: [Check, TOOLBAR],
  close: [X, { size: 15, strokeWidth: 2.2 }],
} satisfies Record<string, [ComponentType<LucideProps>, LucideProps]>;

export type IconName = keyof typeof ICONS;

const MODULE_ID = 'virtual:icon-markup';

function markupModule(): string {
  const { document } = new Window();
  const markup = Object.entries(ICONS).map(([name, [icon, props]]) => {
    const host = document.createElement('div');
    render(h(icon, props), host);
    return `  ${name}: ${JSON.stringify(host.innerHTML)},`;
  });
  return `export default {\n${markup.join('\n')}\n};\n`;
}

/** Serves `virtual:icon-markup`: the icons' SVG markup by name. */
export function iconMarkup(): Plugin {
  return {
    name: 'icon-markup',
    resolveId: (source) => (source === MODULE_ID ? `\0${MODULE_ID}` : undefined),
    load: (id) => (id === `\0${MODULE_ID}` ? markupModule() : undefined),
  };
}
