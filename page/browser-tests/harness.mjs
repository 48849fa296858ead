// Serves the built page on the loopback interface and opens it in Debian's Chromium with the
// shell's message handler replaced by an in-page fake.
import { createReadStream, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { makeNote } from '../tests/note_fixture.mjs';

const DIST = resolve(fileURLToPath(new URL('../dist', import.meta.url)));
const CHROMIUM = '/usr/bin/chromium';
const CONTENT_TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

export async function startServer() {
  if (!existsSync(join(DIST, 'index.html'))) throw new Error(`${DIST} has no build; run npm run build first`);
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname));
    const file = join(DIST, path === '/' ? 'index.html' : path);
    if (!file.startsWith(DIST) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(response);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/index.html`, close: () => new Promise((done) => server.close(done)) };
}

export function launchBrowser() {
  if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing; install the chromium package`);
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

// Runs inside the page before its scripts: answers every bridge call and records it.
function installFakeShell({ note, holdNote }) {
  const calls = [];
  const answers = {
    'get_note': () => (holdNote ? new Promise(() => {}) : note),
    'update_note': ({ update }) => Object.assign(note, update),
    'shell:window.label': () => `note-${note.id}`,
    'shell:window.placement': () => ({ x: 0, y: 0, width: window.innerWidth, height: window.innerHeight, scaleFactor: 1 }),
    'shell:notification.is_permission_granted': () => true,
  };
  window.__bridgeCalls = calls;
  window.webkit = {
    messageHandlers: {
      pellora: {
        postMessage({ name, args }) {
          calls.push({ name, args });
          const answer = answers[name];
          return Promise.resolve(answer ? answer(args) : null);
        },
      },
    },
  };
}

export async function openNote(browser, url, { note = makeNote(), width = 320, height = 260, holdNote = false } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  await page.addInitScript(installFakeShell, { note, holdNote });
  await page.goto(url);
  await page.waitForSelector(holdNote ? '.note-shell.is-loading' : '.note-shell .note-toolbar');
  return page;
}
