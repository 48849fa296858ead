import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SettleAnswer } from '../src/note';
import { FakeShell, makeNote } from './fake_shell';
import { KEYS_PATIENCE_MS } from '../src/bridge';
import { advance, mountPage } from './mount';

beforeEach(() => {
  vi.useFakeTimers({ now: new Date(2025, 7, 23, 10, 0, 0) });
});

const contentSaves = (shell: FakeShell) =>
  shell
    .take()
    .filter((call) => call.name === 'update_note')
    .map((call) => (call.args.update as { content?: string }).content);

describe('autosave', () => {
  it('sends one save of the last text 350 ms after a burst of typing', async () => {
    const shell = new FakeShell(makeNote({ content: '' }));
    const held = shell.hold('update_note');
    const view = await mountPage(shell);
    shell.take();

    for (const text of ['a', 'ab', 'abc']) {
      await view.type(text);
      await advance(200);
    }
    expect(view.status()).toBe('保存中');
    expect(shell.calls).toEqual([]);
    await advance(149);
    expect(shell.calls).toEqual([]);
    await advance(1);
    expect(shell.take()).toEqual([
      { name: 'update_note', args: { update: { id: 'n1', content: 'abc', baseContent: '' } } },
    ]);
    expect(view.status()).toBe('保存中');

    held[0].resolve();
    await advance();
    expect(view.status()).toBe('已保存');
  });

  it('shows a failed save, keeps the text and tries again on the next change', async () => {
    const shell = new FakeShell();
    shell.fail('update_note', 'disk full');
    const view = await mountPage(shell);
    shell.take();

    await view.type('abc');
    await advance(350);
    expect(view.status()).toBe('保存失败');
    expect(view.editor().value).toBe('abc');

    shell.answer('update_note', () => makeNote({ content: 'abcd' }));
    await view.type('abcd');
    await advance(350);
    expect(contentSaves(shell)).toEqual(['abc', 'abcd']);
    expect(view.status()).toBe('已保存');
  });

  it.each([
    ['is still scheduled', 0],
    ['is already in flight', 350],
  ])('keeps saying saving when an older save fails while a newer one %s', async (_case, waitBeforeFailure) => {
    const shell = new FakeShell();
    const held = shell.hold('update_note');
    const view = await mountPage(shell);

    await view.type('abc');
    await advance(350);
    await view.type('abcd');
    await advance(waitBeforeFailure);
    held[0].reject('disk full');
    await advance();
    expect(view.status()).toBe('保存中');

    await advance(350);
    held[1].resolve();
    await advance();
    expect(contentSaves(shell)).toEqual(['abc', 'abcd']);
    expect(view.status()).toBe('已保存');
  });

  it('cancels a scheduled save when the page goes away', async () => {
    const shell = new FakeShell();
    const view = await mountPage(shell);
    await view.type('abc');
    await view.unmount();
    await advance(1000);
    expect(contentSaves(shell)).toEqual([]);
  });
});

// The shell asks the page to save before it closes the window or the program ends.
describe('saving when the shell asks', () => {
  const saveNow = () => {
    let settled = false;
    const done = window.__pelloraSaveNow!().then(() => {
      settled = true;
    });
    return { done, settled: () => settled };
  };

  it('sends the text waiting for the pause at once and settles when the core has answered', async () => {
    const shell = new FakeShell();
    const held = shell.hold('update_note');
    const view = await mountPage(shell);
    shell.take();

    await view.type('abc');
    const request = saveNow();
    await advance();
    expect(contentSaves(shell)).toEqual(['abc']);
    expect(request.settled()).toBe(false);

    held[0].resolve();
    await advance();
    expect(request.settled()).toBe(true);
    await advance(1000);
    expect(contentSaves(shell)).toEqual([]);
  });

  it('waits for a save already in flight without sending it again', async () => {
    const shell = new FakeShell();
    const held = shell.hold('update_note');
    const view = await mountPage(shell);
    await view.type('abc');
    await advance(350);
    shell.take();

    const request = saveNow();
    await advance();
    expect(request.settled()).toBe(false);
    held[0].resolve();
    await advance();
    expect(request.settled()).toBe(true);
    expect(contentSaves(shell)).toEqual([]);
  });

  it('reports a placement the timer has not sent yet, and settles at once with nothing to save', async () => {
    const shell = new FakeShell();
    await mountPage(shell);
    await advance(2500);
    shell.take();
    shell.answer('shell:window.placement', () => ({ x: 300, y: 100, width: 640, height: 520, scaleFactor: 2 }));
    window.__pelloraEvent?.('window-placement', { x: 300, y: 100, width: 640, height: 520, scaleFactor: 2 });

    const request = saveNow();
    await advance();
    expect(request.settled()).toBe(true);
    expect(shell.take()).toEqual([
      { name: 'save_window_metrics', args: { metrics: { id: 'n1', x: 150, y: 50, width: 320, height: 260 } } },
    ]);
  });
});

// The core can report the note with text older than the editor shows: a reminder delivered while
// the user types, or an event about a save sent before the last keystrokes.
describe('typed text against older text from the core', () => {
  it('keeps the typed text and its scheduled save while taking the other changes', async () => {
    const shell = new FakeShell();
    const view = await mountPage(shell);
    shell.take();

    await view.type('abc');
    shell.note = makeNote({ content: 'ab', color: 'mint', reminderAt: Date.now() - 1, reminderFiredAt: Date.now() });
    await view.emit(shell.note);
    expect(view.editor().value).toBe('abc');
    expect(view.shell().className).toBe('note-shell color-mint is-due');
    expect(view.status()).toBe('保存中');

    await advance(350);
    expect(contentSaves(shell)).toEqual(['abc']);
    expect(view.status()).toBe('提醒已到');
  });

  it('builds the next keystroke on the typed text', async () => {
    const shell = new FakeShell();
    const view = await mountPage(shell);
    shell.take();

    await view.type('abc');
    await view.emit(makeNote({ content: 'ab' }));
    await view.type(`${view.editor().value}d`);
    await advance(350);
    expect(contentSaves(shell)).toEqual(['abcd']);
  });

  it('waits for a save in flight instead of sending the text twice', async () => {
    const shell = new FakeShell();
    const held = shell.hold('update_note');
    const view = await mountPage(shell);
    shell.take();

    await view.type('abc');
    await advance(350);
    await view.emit(makeNote({ content: 'ab', pinned: true }));
    expect(view.editor().value).toBe('abc');
    expect(view.status()).toBe('保存中');

    held[0].resolve();
    await advance(1000);
    expect(contentSaves(shell)).toEqual(['abc']);
    expect(view.status()).toBe('已保存');
  });

  it('takes a text changed elsewhere once its own save was answered', async () => {
    const shell = new FakeShell();
    const view = await mountPage(shell);
    await view.type('abc');
    await advance(350);
    shell.take();

    await view.emit(makeNote({ content: 'ab\nfrom afar' }));
    expect(view.editor().value).toBe('ab\nfrom afar');
    await advance(350);
    expect(contentSaves(shell)).toEqual([]);
    expect(view.status()).toBe('已保存');
  });

  it('keeps typing in progress when a text arrives, and shows the merge the save is answered with', async () => {
    const shell = new FakeShell(makeNote({ content: 'ab' }));
    const view = await mountPage(shell);
    shell.take();

    await view.type('abc');
    await view.emit(makeNote({ content: 'ab\nfrom afar' }));
    expect(view.editor().value).toBe('abc');
    shell.answer('update_note', () => makeNote({ content: 'abc\nfrom afar' }));
    await advance(350);
    const [save] = shell.take().filter((call) => call.name === 'update_note');
    expect(save.args.update).toEqual({ id: 'n1', content: 'abc', baseContent: 'ab' });
    expect(view.editor().value).toBe('abc\nfrom afar');

    // The next keystroke builds on the merge and starts from it.
    await view.type('abc\nfrom afar!');
    await advance(350);
    expect((shell.take().find((call) => call.name === 'update_note')?.args.update as { baseContent?: string }).baseContent).toBe(
      'abc\nfrom afar',
    );
  });

  it('saves again when older text arrives after a failed save', async () => {
    const shell = new FakeShell();
    shell.fail('update_note', 'disk full');
    const view = await mountPage(shell);
    await view.type('abc');
    await advance(350);
    shell.take();
    shell.answer('update_note', () => makeNote({ content: 'abc' }));

    await view.emit(makeNote({ content: 'ab' }));
    expect(view.status()).toBe('保存中');
    await advance(350);
    expect(contentSaves(shell)).toEqual(['abc']);
    expect(view.status()).toBe('已保存');
  });

  it('takes an event that matches the editor as the confirmation, without another save', async () => {
    const shell = new FakeShell();
    shell.fail('update_note', 'window error');
    const view = await mountPage(shell);
    await view.type('abc');
    await advance(350);
    shell.take();

    await view.emit(makeNote({ content: 'abc' }));
    await advance(1000);
    expect(view.status()).toBe('已保存');
    expect(contentSaves(shell)).toEqual([]);
  });
});

// Before the shell keeps only a picture of an idle page, it asks the page to settle; before it shows
// a new view in place of the picture, it waits for the page to have painted its note.
describe('picture hand-over', () => {
  const answer = async () => {
    let answered: SettleAnswer | undefined;
    void window.__pelloraSettle!().then((value) => {
      answered = value;
    });
    await advance();
    return answered;
  };
  const settle = async () => (await answer())?.settled;

  it('settles once the typed text is stored, and refuses while it cannot be or a popover is open', async () => {
    const shell = new FakeShell();
    const view = await mountPage(shell);
    shell.take();
    expect(await settle()).toBe(true);

    await view.type('abc');
    expect(await settle()).toBe(true);
    expect(contentSaves(shell)).toEqual(['abc']);

    shell.answer('update_note', () => {
      throw new Error('disk full');
    });
    await view.type('abcd');
    expect(await settle()).toBe(false);
    expect(view.editor().value).toBe('abcd');

    shell.answer('update_note', (args) => ({ ...shell.note, ...(args.update as object) }));
    await view.type('abcde');
    view.page.reminder.toggle();
    expect(await settle()).toBe(false);
  });

  it('comes back with its editing area scrolled and selected as it settled', async () => {
    const lines = Array.from({ length: 40 }, (_, index) => `line ${index + 1}`).join('\n');
    const first = await mountPage(new FakeShell(makeNote({ content: lines })));
    first.editor().setSelectionRange(120, 126, 'backward');
    first.editor().scrollTop = 300;
    const rested = await answer();
    expect(rested).toEqual({
      settled: true,
      place: { scrollTop: 300, selectionStart: 120, selectionEnd: 126, backward: true },
    });
    await first.unmount();

    const shell = new FakeShell(makeNote({ content: lines }));
    const held = shell.hold('get_note');
    const again = await mountPage(shell);
    let shown = false;
    void window.__pelloraShown!(rested!.place!).then(() => {
      shown = true;
    });
    held[0].resolve();
    // The note, then the editing area that shows it, then a painted frame.
    await advance(100);
    await advance(100);
    expect(shown).toBe(true);
    const area = again.editor();
    expect([area.scrollTop, area.selectionStart, area.selectionEnd, area.selectionDirection]).toEqual([
      300,
      120,
      126,
      'backward',
    ]);
  });

  it('takes text dropped on its picture at the caret and saves it', async () => {
    const shell = new FakeShell(makeNote({ content: 'one three' }));
    const view = await mountPage(shell);
    shell.take();
    view.editor().setSelectionRange(4, 4);
    window.__pelloraDrop!('two ');
    await advance(350);
    expect(view.editor().value).toBe('one two three');
    expect(contentSaves(shell)).toEqual(['one two three']);
  });

  it('saves only once it has taken the keys the shell handed over', async () => {
    const shell = new FakeShell(makeNote({ content: '' }));
    const view = await mountPage(shell);
    void window.__pelloraShown!();
    await advance(100);
    shell.take();
    let saved = false;
    void window.__pelloraSaveNow!(2).then(() => {
      saved = true;
    });
    const key = async (text: string) => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: text.at(-1) }));
      await view.type(text);
    };
    await key('a');
    await advance();
    expect(saved).toBe(false);
    await key('ab');
    await advance();
    expect(saved).toBe(true);
    expect(contentSaves(shell)).toEqual(['ab']);
  });

  it('saves what it has once it has waited a while for a key that never comes', async () => {
    const shell = new FakeShell(makeNote({ content: '' }));
    const view = await mountPage(shell);
    void window.__pelloraShown!();
    await advance(100);
    shell.take();
    let saved = false;
    void window.__pelloraSaveNow!(2).then(() => {
      saved = true;
    });
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    await view.type('a');
    await advance(KEYS_PATIENCE_MS - 1);
    expect(saved).toBe(false);
    await advance(1);
    expect(saved).toBe(true);
    expect(contentSaves(shell)).toEqual(['a']);
  });

  it('says when it has taken the keys and presses handed over since it showed', async () => {
    await mountPage(new FakeShell(makeNote()));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'x' }));
    void window.__pelloraShown!();
    await advance(100);
    let taken = false;
    void window.__pelloraInputsTaken!(1, 2).then(() => {
      taken = true;
    });
    const steps: [string, Event][] = [
      ['keydown', new KeyboardEvent('keydown', { key: 'a' })],
      ['mousedown', new MouseEvent('mousedown')],
      ['mouseup', new MouseEvent('mouseup')],
    ];
    for (const [name, event] of steps) {
      await advance();
      expect(taken, `before ${name}`).toBe(false);
      window.dispatchEvent(event);
    }
    await advance();
    expect(taken).toBe(true);
  });

  it('reports the page shown only once its note is there and painted', async () => {
    const shell = new FakeShell();
    const held = shell.hold('get_note');
    await mountPage(shell);
    let shown = false;
    void window.__pelloraShown!().then(() => {
      shown = true;
    });
    await advance(100);
    expect(shown).toBe(false);
    held[0].resolve();
    await advance(100);
    expect(shown).toBe(true);
  });
});
