import type { Plugin } from 'vite';

// Every note window is a document with a script realm of its own in the one web process. Script
// and styles in files of their own are decoded once and shared by every window; a classic script
// spares every realm the module loader.
export function classicScript(): Plugin {
  return {
    name: 'classic-script',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const html = bundle['index.html'];
      if (html?.type !== 'asset') throw new Error('the build made no index.html');
      let page = String(html.source);
      for (const [fileName, output] of Object.entries(bundle)) {
        if (output.type !== 'chunk') continue;
        if (output.imports.length || output.dynamicImports.length || output.code.includes('import.meta'))
          throw new Error(`${fileName} needs the module loader`);
        const tag = `<script type="module" crossorigin src="./${fileName}"></script>`;
        if (!page.includes(tag)) throw new Error(`index.html does not load ${fileName}`);
        page = page.replace(tag, `<script defer src="./${fileName}"></script>`);
        output.code = `(() => {\n'use strict';\n${asciiOnly(output.code)}\n})();\n`;
      }
      html.source = page;
    },
  };
}

// Non-ASCII characters become escapes, so the script reads the same whatever charset decodes it.
function asciiOnly(code: string): string {
  return code.replace(/[^\x00-\x7f]/g, (char) => `\\u${char.charCodeAt(0).toString(16).padStart(4, '0')}`);
}
