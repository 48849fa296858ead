// The rendered look of the built page in Chromium, with the shell faked inside the page.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';
import { makeNote } from '../tests/note_fixture.mjs';
import { launchBrowser, openNote, startServer } from './harness.mjs';

const PALETTES = {
  yellow: { paper: '#fff1ad', ink: '#251f10' },
  mint: { paper: '#ccefdc', ink: '#102619' },
  blue: { paper: '#d2e3f8', ink: '#101e30' },
  rose: { paper: '#f9d5db', ink: '#301117' },
};
const WAIT = { timeout: 5000 };

let server;
let browser;
const pages = [];

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

afterEach(async () => {
  await Promise.all(pages.splice(0).map((page) => page.context().close()));
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function open(options) {
  const page = await openNote(browser, server.url, options);
  pages.push(page);
  return page;
}

/** [r, g, b, alpha] from #rrggbb, #rrggbbaa or a computed rgb()/rgba() text. */
function channels(colour) {
  if (colour.startsWith('#')) {
    const hex = colour.slice(1);
    const [r, g, b, a = 255] = hex.match(/../g).map((pair) => parseInt(pair, 16));
    return [r, g, b, Math.round((a / 255) * 100) / 100];
  }
  const [r, g, b, a = 1] = colour.match(/[\d.]+/g).map(Number);
  return [r, g, b, Math.round(a * 100) / 100];
}

function assertColour(actual, expected, what) {
  assert.deepEqual(channels(actual), channels(expected), `${what}: ${actual} is not ${expected}`);
}

function style(page, selector, property, pseudo = null) {
  return page.$eval(selector, (element, [name, after]) => getComputedStyle(element, after).getPropertyValue(name), [
    property,
    pseudo,
  ]);
}

function waitForStyle(page, selector, property, value) {
  return page.waitForFunction(
    ([target, name, expected]) => getComputedStyle(document.querySelector(target)).getPropertyValue(name) === expected,
    [selector, property, value],
    WAIT,
  );
}

describe('palettes', () => {
  for (const [colour, { paper, ink }] of Object.entries(PALETTES)) {
    it(`a ${colour} note has its paper and ink, and its swatch is the active one`, async () => {
      const page = await open({ note: makeNote({ color: colour }) });
      assertColour(await style(page, '.note-shell', 'background-color'), paper, 'paper');
      assertColour(await style(page, '.note-shell', 'color'), ink, 'ink');
      for (const [other, palette] of Object.entries(PALETTES)) {
        const swatch = `.swatch-${other}`;
        const shadow = await style(page, swatch, 'box-shadow');
        if (other === colour) {
          assert.match(shadow, /1\.5px.*2\.5px/, `active ring on ${swatch}`);
        } else {
          assertColour(await style(page, swatch, 'background-color'), palette.paper, `${swatch} fill`);
          assert.equal(shadow, 'none');
        }
      }
    });
  }

  it('a colour without a palette keeps the base paper and ink', async () => {
    const page = await open({ note: makeNote({ color: 'teal' }) });
    assertColour(await style(page, '.note-shell', 'background-color'), '#fff3a6', 'paper');
    assertColour(await style(page, '.note-shell', 'color'), '#231f16', 'ink');
  });
});

describe('pinned and due marks', () => {
  it('a pinned note has a blue-tinted border', async () => {
    const page = await open({ note: makeNote({ color: 'mint', pinned: true }) });
    assertColour(await style(page, '.note-shell', 'border-top-color'), 'rgba(38, 83, 153, .34)', 'border');
  });

  it('a due note has a red border, a red ring and a bold red status, whatever its colour and pin', async () => {
    const page = await open({ note: makeNote({ color: 'blue', pinned: true, reminderAt: Date.now() - 60_000 }) });
    assertColour(await style(page, '.note-shell', 'border-top-color'), '#aa3d3db8', 'border');
    assert.match(await style(page, '.note-shell', 'box-shadow'), /0px 0px 0px 2px inset/);
    assert.equal(await page.textContent('.note-status'), '提醒已到');
    assertColour(await style(page, '.note-status', 'color'), '#aa3d3d', 'status');
    assert.equal(await style(page, '.note-status', 'font-weight'), '600');
  });
});

describe('toolbar and status row', () => {
  it('stay hidden without the pointer, and presses there land on the card', async () => {
    const page = await open();
    assert.equal(await style(page, '.note-toolbar', 'opacity'), '0');
    assert.equal(await style(page, '.note-toolbar', 'pointer-events'), 'none');
    assert.equal(await style(page, '.note-status', 'opacity'), '0');
    const hitAtHandle = () =>
      page.$eval('.drag-handle', (handle) => {
        const box = handle.getBoundingClientRect();
        const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
        return hit.closest('.drag-handle') ? 'drag-handle' : hit.className;
      });
    assert.equal(await hitAtHandle(), 'note-shell color-yellow');

    await page.evaluate(() => document.documentElement.classList.add('is-native-pointer-inside'));
    await waitForStyle(page, '.note-toolbar', 'pointer-events', 'auto');
    assert.equal(await hitAtHandle(), 'drag-handle');
  });

  it('appear under the pointer', async () => {
    const page = await open();
    await page.mouse.move(160, 130);
    await waitForStyle(page, '.note-toolbar', 'opacity', '1');
    await waitForStyle(page, '.note-status', 'opacity', '1');
    assert.equal(await style(page, '.note-toolbar', 'pointer-events'), 'auto');
  });

  it('appear while the native tracker marks the pointer inside, and go when it leaves', async () => {
    const page = await open();
    await page.evaluate(() => document.documentElement.classList.add('is-native-pointer-inside'));
    await waitForStyle(page, '.note-toolbar', 'opacity', '1');
    await waitForStyle(page, '.note-status', 'opacity', '1');
    await page.evaluate(() => document.documentElement.classList.remove('is-native-pointer-inside'));
    await waitForStyle(page, '.note-toolbar', 'opacity', '0');
    await waitForStyle(page, '.note-status', 'opacity', '0');
  });

  it('stay while the reminder popover is open', async () => {
    const page = await open();
    await page.$eval('button[aria-label="设置提醒"]', (button) => button.click());
    await page.waitForSelector('.reminder-popover');
    await waitForStyle(page, '.note-toolbar', 'opacity', '1');
    await waitForStyle(page, '.note-status', 'opacity', '1');
  });

  it('neither move nor animate when reduced motion is asked for', async () => {
    const page = await open();
    await page.emulateMedia({ reducedMotion: 'reduce' });
    for (const selector of ['.note-toolbar', '.note-status']) {
      assert.equal(await style(page, selector, 'transform'), 'none');
      assert.equal(await style(page, selector, 'transition-duration'), '0s');
    }
  });
});

describe('tooltips', () => {
  async function tooltipOf(page, selector) {
    await page.mouse.move(100, 150);
    await waitForStyle(page, '.note-toolbar', 'opacity', '1');
    await page.hover(selector);
    await page.waitForFunction(
      (target) => getComputedStyle(document.querySelector(target), '::after').opacity === '1',
      selector,
      WAIT,
    );
    return page.$eval(selector, (element) => {
      const button = element.getBoundingClientRect();
      const bubble = getComputedStyle(element, '::after');
      const shift = new DOMMatrixReadOnly(bubble.transform);
      const left = button.left + element.clientLeft + parseFloat(bubble.left) + shift.m41;
      return {
        text: bubble.content,
        visibility: bubble.visibility,
        left,
        right: left + parseFloat(bubble.width),
        buttonLeft: button.left,
        buttonRight: button.right,
        windowWidth: window.innerWidth,
      };
    });
  }

  for (const width of [320, 240]) {
    it(`the drag handle and complete tooltips stay inside a ${width} px window`, async () => {
      const page = await open({ width });
      const handle = await tooltipOf(page, '.drag-handle');
      assert.equal(handle.text, '"移动便签"');
      assert.equal(handle.visibility, 'visible');
      // Aligned to the button's padding edge, inside its 1 px border.
      assert.ok(Math.abs(handle.left - handle.buttonLeft) <= 1, `handle bubble starts at ${handle.left}`);
      assert.ok(handle.left >= 0);

      const complete = await tooltipOf(page, 'button[aria-label="完成便签"]');
      assert.equal(complete.text, '"完成便签"');
      assert.ok(Math.abs(complete.right - complete.buttonRight) <= 1, `complete bubble ends at ${complete.right}`);
      assert.ok(complete.right <= complete.windowWidth);
      assert.ok(complete.left > complete.buttonLeft - 60, 'the bubble has a plausible width');
    });
  }
});

describe('narrow windows', () => {
  it('hide the swatches at 310 px and show them at 311 px', async () => {
    const narrow = await open({ width: 310 });
    assert.equal(await style(narrow, '.color-options', 'display'), 'none');
    assert.equal(await style(narrow, '.toolbar-actions', 'opacity'), '1');

    const wide = await open({ width: 311 });
    assert.equal(await style(wide, '.color-options', 'display'), 'flex');
    const widths = await wide.$$eval('.color-swatch', (swatches) => swatches.map((swatch) => swatch.getBoundingClientRect().width));
    assert.deepEqual(widths, [17, 17, 17, 17]);
  });
});

describe('loading card', () => {
  it('shimmers once every 1.1 s until the note arrives', async () => {
    const page = await open({ holdNote: true });
    assert.equal(await style(page, '.note-shell', 'animation-name'), 'load-shimmer');
    assert.equal(await style(page, '.note-shell', 'animation-duration'), '1.1s');
    assert.equal(await style(page, '.note-shell', 'animation-iteration-count'), 'infinite');
    assert.equal(await style(page, '.note-shell', 'background-size'), '200% 100%');
  });
});
