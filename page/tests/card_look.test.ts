import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { parseColor, readCardLook } from '../plugins/card_look';
import { NOTE_COLORS } from '../src/note';

// Vitest runs in the page's folder.
const sheet = readFileSync('src/styles/note.css', 'utf8');

describe('the card look read from note.css', () => {
  it('reads the resting card of the real style sheet, every colour its own paper', () => {
    const look = readCardLook(sheet);
    expect(Object.keys(look.paper)).toEqual(NOTE_COLORS.map(({ name }) => name));
    expect(new Set(Object.values(look.paper).map(({ paper }) => paper.join())).size).toBe(NOTE_COLORS.length);
    expect(look.lineHeight).toBeGreaterThan(1);
    expect(look.padding.left).toBeGreaterThan(0);
    expect(look.due.ring).not.toBeNull();
  });

  it('takes rules inside @media for no resting look', () => {
    const narrow = sheet.replace('.note-shell textarea {', '@media (max-width: 1px) { .note-shell textarea { padding: 1px; } }\n.note-shell textarea {');
    expect(readCardLook(narrow).padding).toEqual(readCardLook(sheet).padding);
  });

  it('fails the build when the sheet no longer says what the card needs', () => {
    expect(() => readCardLook(sheet.replace(/border-radius: 12px;/, ''))).toThrow(
      'note.css gives no border-radius for .note-shell',
    );
    expect(() => readCardLook(sheet.replace('box-shadow:\n    inset 0 1px 0 #ffffff70', 'box-shadow:\n    0 4px 9px #ffffff70'))).toThrow(
      /is not an inset line/,
    );
  });

  it.each([
    ['#fff1ad', [255, 241, 173, 1]],
    ['#ffffff70', [255, 255, 255, 0.439]],
    ['#fff6', [255, 255, 255, 0.4]],
    ['rgba(35, 31, 22, 0.2)', [35, 31, 22, 0.2]],
    ['rgb(1,2,3)', [1, 2, 3, 1]],
  ])('reads the colour %s', (text, rgba) => {
    expect(parseColor(text)).toEqual(rgba);
  });

  it.each(['#ff', 'color-mix(in srgb, red, white)', 'var(--paper)'])('refuses %s', (text) => {
    expect(() => parseColor(text)).toThrow(/is not a colour the card can draw/);
  });
});
