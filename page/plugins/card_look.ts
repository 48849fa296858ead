import { readFileSync } from 'node:fs';
import type { Plugin } from 'vite';
import { NOTE_COLORS } from '../src/note.ts';

// Writes card_look.json beside the page: the resting card as note.css draws it (its paper, ink,
// edge, corners, insets and the editing area's text metrics). The shell draws the same card itself
// while a note's first page loads, so that a start without pictures shows every note at once.
// Read from the style sheet at build time: the page's style stays the one source.

export type Rgba = [number, number, number, number];

export interface Inset {
  y: number;
  color: Rgba;
}

export interface CardLook {
  fontFamily: string;
  fontSize: number;
  lineHeight: number;
  padding: { top: number; right: number; bottom: number; left: number };
  toolbarHeight: number;
  statusHeight: number;
  borderWidth: number;
  radius: number;
  edge: Rgba;
  pinnedEdge: Rgba;
  insets: Inset[];
  // A due note's border, and the ring inside it.
  due: { edge: Rgba; insets: Inset[]; ring: { width: number; color: Rgba } | null };
  placeholder: Rgba;
  paper: Record<string, { paper: Rgba; ink: Rgba }>;
}

type Rules = Map<string, Map<string, string>>;

// The innermost blocks: rules inside @media or @keyframes are never the card's resting look.
function readRules(css: string): Rules {
  const rules: Rules = new Map();
  const plain = css
    .replace(/\/\*[\s\S]*?\*\//g, '')
    .replace(/@[^{};]+\{(?:[^{}]*\{[^{}]*\})*[^{}]*\}/g, '');
  for (const [, selectors, body] of plain.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    for (const selector of selectors.split(',').map((one) => one.trim())) {
      const declarations = rules.get(selector) ?? new Map<string, string>();
      for (const declaration of body.split(';')) {
        const colon = declaration.indexOf(':');
        if (colon > 0) declarations.set(declaration.slice(0, colon).trim(), declaration.slice(colon + 1).trim());
      }
      rules.set(selector, declarations);
    }
  }
  return rules;
}

function value(rules: Rules, selector: string, property: string): string {
  const found = rules.get(selector)?.get(property);
  if (found === undefined) throw new Error(`note.css gives no ${property} for ${selector}`);
  return found;
}

function pixels(text: string): number {
  const match = /^(-?[\d.]+)(px)?$/.exec(text.trim());
  if (!match) throw new Error(`note.css: "${text}" is not a length in pixels`);
  return Number(match[1]);
}

export function parseColor(text: string): Rgba {
  const hex = /^#([\da-f]{3,8})$/i.exec(text.trim());
  if (hex && [3, 4, 6, 8].includes(hex[1].length)) {
    const digits = hex[1].length <= 4 ? [...hex[1]].map((digit) => digit + digit) : hex[1].match(/../g)!;
    const [r, g, b, a = 'ff'] = digits;
    return [parseInt(r, 16), parseInt(g, 16), parseInt(b, 16), Math.round((parseInt(a, 16) / 255) * 1000) / 1000];
  }
  const functional = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/.exec(text.trim());
  if (functional) {
    const [, r, g, b, a = '1'] = functional;
    return [Number(r), Number(g), Number(b), Number(a)];
  }
  throw new Error(`note.css: "${text}" is not a colour the card can draw`);
}

// "inset 0 1px 0 #fff6, inset 0 0 0 2px #aa3d3d24": the lines along the top and bottom inside the
// border; a spread inset is a ring drawn as a wider edge.
function readInsets(text: string): { insets: Inset[]; ring?: { width: number; color: Rgba } } {
  const insets: Inset[] = [];
  let ring: { width: number; color: Rgba } | undefined;
  for (const shadow of text.split(/,(?![^(]*\))/).map((one) => one.trim())) {
    const parts = /^inset\s+(\S+)\s+(\S+)\s+(\S+)(?:\s+(\S+))?\s+(\S+)$/.exec(shadow);
    if (!parts) throw new Error(`note.css: the card's shadow "${shadow}" is not an inset line`);
    const [, x, y, blur, spread, color] = parts;
    if (pixels(x) !== 0 || pixels(blur) !== 0) throw new Error(`note.css: the card's shadow "${shadow}" is blurred`);
    if (spread !== undefined && pixels(spread) !== 0) ring = { width: pixels(spread), color: parseColor(color) };
    else insets.push({ y: pixels(y), color: parseColor(color) });
  }
  return { insets, ring };
}

function variable(rules: Rules, selector: string, name: string): Rgba {
  return parseColor(value(rules, selector, name));
}

export function readCardLook(css: string): CardLook {
  const rules = readRules(css);
  const shell = '.note-shell';
  const editor = '.note-shell textarea';
  const [top, right = top, bottom = top, left = right] = value(rules, editor, 'padding').split(/\s+/).map(pixels);
  const border = /^(\S+)\s+solid\s+var\(--edge\)$/.exec(value(rules, shell, 'border'));
  if (!border) throw new Error('note.css: the card\'s border is not "<width> solid var(--edge)"');
  const rows = /^(\S+)\s+minmax\(0, 1fr\)\s+(\S+)$/.exec(value(rules, shell, 'grid-template-rows'));
  if (!rows) throw new Error("note.css: the card's rows are not the toolbar's, the editor's and the status line's");
  const due = readInsets(value(rules, `${shell}.is-due`, 'box-shadow'));
  const defaults = { paper: variable(rules, shell, '--paper'), ink: variable(rules, shell, '--ink') };
  return {
    fontFamily: value(rules, 'html', 'font-family'),
    fontSize: pixels(value(rules, editor, 'font-size')),
    lineHeight: Number(value(rules, editor, 'line-height')),
    padding: { top, right, bottom, left },
    toolbarHeight: pixels(rows[1]),
    statusHeight: pixels(rows[2]),
    borderWidth: pixels(border[1]),
    radius: pixels(value(rules, shell, 'border-radius')),
    edge: variable(rules, shell, '--edge'),
    pinnedEdge: variable(rules, `${shell}.is-pinned`, '--edge'),
    insets: readInsets(value(rules, shell, 'box-shadow')).insets,
    due: {
      edge: parseColor(value(rules, `${shell}.is-due`, 'border-color')),
      insets: due.insets,
      ring: due.ring ?? null,
    },
    placeholder: parseColor(value(rules, `${editor}::placeholder`, 'color')),
    paper: Object.fromEntries(
      NOTE_COLORS.map(({ name }) => {
        const selector = `${shell}.color-${name}`;
        const own = rules.get(selector);
        return [
          name,
          {
            paper: own?.has('--paper') ? variable(rules, selector, '--paper') : defaults.paper,
            ink: own?.has('--ink') ? variable(rules, selector, '--ink') : defaults.ink,
          },
        ];
      }),
    ),
  };
}

export function cardLook(): Plugin {
  const sheet = new URL('../src/styles/note.css', import.meta.url);
  return {
    name: 'card-look',
    apply: 'build',
    generateBundle() {
      const look = readCardLook(readFileSync(sheet, 'utf8'));
      this.emitFile({ type: 'asset', fileName: 'card_look.json', source: JSON.stringify(look) });
    },
  };
}
