import type { Plugin } from 'vite';
import { ACCESSIBLE_NAMES } from '../src/accessible_names.ts';

// Writes the page's accessible names beside it: the shell names a resting note's mirror with them.
export function accessibleNames(): Plugin {
  return {
    name: 'accessible-names',
    apply: 'build',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'accessible_names.json', source: JSON.stringify(ACCESSIBLE_NAMES) });
    },
  };
}
