import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, makeNote } from './fake_shell';
import { advance, mountPage } from './mount';

const NOW = new Date(2025, 7, 23, 10, 0, 0).getTime();
const MINUTE = 60_000;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
});

describe('loading', () => {
  it('loads the note named by the window label and focuses the editor 80 ms later', async () => {
    const shell = new FakeShell(makeNote({ id: 'abc123', content: '第一行\n第二行' }));
    const view = await mountPage(shell);

    expect(shell.take()).toEqual([{ name: 'get_note', args: { id: 'abc123' } }]);
    expect(view.shell().className).toBe('note-shell color-yellow');
    expect(view.editor().value).toBe('第一行\n第二行');
    expect(view.editor().placeholder).toBe('写下就好...');
    expect(view.status()).toBe('已保存');
    expect(document.activeElement).not.toBe(view.editor());
    await advance(80);
    expect(document.activeElement).toBe(view.editor());
  });

  it('shows the empty loading card until the note arrives', async () => {
    const shell = new FakeShell();
    const held = shell.hold('get_note');
    const view = await mountPage(shell);
    expect(view.shell().className).toBe('note-shell color-yellow is-loading');
    expect(view.shell().childElementCount).toBe(0);
    held[0].resolve();
    await advance();
    expect(view.shell().className).toBe('note-shell color-yellow');
  });

  it.each([
    ['a label without the prefix', 'main', '窗口信息异常', false],
    ['a bare prefix', 'note-', '窗口信息异常', false],
    ['an unknown note', 'note-gone', '便签加载失败', true],
  ])('shows only a message for %s', async (_case, label, message, asksForNote) => {
    const shell = new FakeShell(makeNote(), label);
    shell.fail('get_note', 'Note not found');
    const view = await mountPage(shell);
    await advance(5000);

    expect(view.shell().className).toBe('note-shell color-yellow is-error');
    expect(view.shell().innerHTML).toBe(`<p>${message}</p>`);
    const sent = shell.take().map((call) => call.name);
    expect(sent.includes('get_note')).toBe(asksForNote);
    expect(sent.includes('save_window_metrics')).toBe(asksForNote);
  });

  it('asks for notification permission only when it is not granted', async () => {
    const granted = new FakeShell();
    await mountPage(granted);
    expect(granted.calls.map((call) => call.name)).not.toContain('shell:notification.request_permission');

    const refused = new FakeShell();
    refused.answer('shell:notification.is_permission_granted', () => false);
    await mountPage(refused);
    expect(refused.calls.map((call) => call.name)).toContain('shell:notification.request_permission');
  });
});

describe('shell classes and status', () => {
  it('carries the colour, pinned and due classes, an unknown colour included', async () => {
    const view = await mountPage(new FakeShell(makeNote({ color: 'teal', pinned: true, reminderAt: NOW - MINUTE })));
    expect(view.shell().className).toBe('note-shell color-teal is-pinned is-due');
    expect(view.status()).toBe('提醒已到');
  });

  it('turns due when the core reports the delivery, not when the time merely passes', async () => {
    const shell = new FakeShell(makeNote({ reminderAt: NOW + MINUTE }));
    const view = await mountPage(shell);
    expect(view.status()).toBe('提醒 今天 10:01');

    await advance(2 * MINUTE);
    await view.click(view.button('置顶'));
    expect(view.status()).toBe('提醒 今天 10:01');
    expect(view.shell().classList.contains('is-due')).toBe(false);

    await view.emit(makeNote({ reminderAt: NOW + MINUTE, reminderFiredAt: NOW + MINUTE }));
    expect(view.status()).toBe('提醒已到');
    expect(view.shell().classList.contains('is-due')).toBe(true);
  });

  it('ignores events about other notes', async () => {
    const view = await mountPage(new FakeShell());
    await view.emit(makeNote({ id: 'other', content: 'x', color: 'rose' }));
    expect(view.shell().className).toBe('note-shell color-yellow');
    expect(view.editor().value).toBe('ab');
  });
});

describe('toolbar', () => {
  const describeButton = (button: HTMLButtonElement) => ({
    label: button.getAttribute('aria-label'),
    tooltip: button.dataset.tooltip,
    pressed: button.getAttribute('aria-pressed'),
    active: button.dataset.active,
  });

  it('lays out the handle, swatches and actions with their labels and tooltips', async () => {
    const view = await mountPage(new FakeShell(makeNote({ color: 'mint' })));
    const toolbar = view.query('.note-toolbar');
    expect(toolbar.tagName).toBe('HEADER');
    expect([...toolbar.children].map((child) => child.className)).toEqual(['drag-handle', 'toolbar-actions']);
    expect(describeButton(view.button('移动'))).toMatchObject({ label: '移动', tooltip: '移动便签' });

    const group = view.query('.color-options');
    expect(group.getAttribute('role')).toBe('group');
    expect(group.getAttribute('aria-label')).toBe('便签颜色');
    expect([...group.querySelectorAll('button')].map((swatch) => [swatch.className, describeButton(swatch)])).toEqual([
      ['color-swatch swatch-yellow', { label: '设为黄色便签', tooltip: '黄色', pressed: 'false', active: 'false' }],
      ['color-swatch swatch-mint', { label: '设为薄荷绿便签', tooltip: '薄荷绿', pressed: 'true', active: 'true' }],
      ['color-swatch swatch-blue', { label: '设为蓝色便签', tooltip: '蓝色', pressed: 'false', active: 'false' }],
      ['color-swatch swatch-rose', { label: '设为粉色便签', tooltip: '粉色', pressed: 'false', active: 'false' }],
    ]);

    const actions = [...view.query('.toolbar-actions').children].slice(1) as HTMLButtonElement[];
    expect(actions.map((button) => [button.className, button.getAttribute('aria-label'), button.dataset.tooltip])).toEqual([
      ['', '新建便签', '新建便签'],
      ['state-action', '置顶', '置顶便签'],
      ['state-action', '设置提醒', '设置提醒'],
      ['', '收起便签', '收起便签'],
      ['', '完成便签', '完成便签'],
    ]);
    expect([...view.container.querySelectorAll('button')].every((button) => button.type === 'button')).toBe(true);
    const icons = [...view.container.querySelectorAll('.note-toolbar svg')];
    expect(icons.map((icon) => icon.getAttribute('class'))).toEqual(
      ['grip-horizontal', 'plus', 'pin', 'bell', 'eye-off', 'check'].map((name) => `lucide lucide-${name}`),
    );
    expect(icons.every((icon) => icon.getAttribute('width') === '16' && icon.getAttribute('stroke-width') === '2.2')).toBe(true);
  });

  it.each([
    ['unpinned, no reminder', makeNote(), ['置顶', '置顶便签', 'false'], ['设置提醒', '设置提醒', 'false']],
    ['pinned, with reminder', makeNote({ pinned: true, reminderAt: NOW + MINUTE }), ['取消置顶', '取消置顶', 'true'], ['修改提醒', '修改提醒', 'true']],
  ])('shows the pin and bell state when %s', async (_case, note, pin, bell) => {
    const view = await mountPage(new FakeShell(note));
    const [pinButton, bellButton] = view.container.querySelectorAll<HTMLButtonElement>('.state-action');
    for (const [button, [label, tooltip, state]] of [[pinButton, pin], [bellButton, bell]] as const) {
      expect(describeButton(button)).toEqual({ label, tooltip, pressed: state, active: state });
    }
  });

  const commands = [
    ['a swatch, the current colour included', '设为黄色便签', [{ name: 'update_note', args: { update: { id: 'n1', color: 'yellow' } } }]],
    ['pin', '置顶', [{ name: 'update_note', args: { update: { id: 'n1', pinned: true } } }]],
    ['new note', '新建便签', [{ name: 'save_window_metrics', args: { metrics: { id: 'n1', x: 100, y: 50, width: 320, height: 260 } } }, { name: 'create_note', args: {} }]],
    ['hide', '收起便签', [{ name: 'save_window_metrics', args: expect.anything() }, { name: 'hide_note', args: { id: 'n1' } }]],
    ['complete', '完成便签', [{ name: 'save_window_metrics', args: expect.anything() }, { name: 'update_note', args: { update: { id: 'n1', completed: true, hidden: true } } }]],
  ] as const;

  it.each(commands)('%s sends its commands in order', async (_case, label, expected) => {
    const shell = new FakeShell();
    const view = await mountPage(shell);
    shell.take();
    await view.click(view.button(label));
    expect(shell.take()).toEqual(expected);
  });

  it.each(commands)('%s pressed by the shell by its name does what its click does', async (_case, label, expected) => {
    const shell = new FakeShell();
    const view = await mountPage(shell);
    shell.take();
    const button = view.button(label);
    window.__pelloraPress!(label);
    await advance();
    expect(shell.take()).toEqual(expected);
    expect(document.activeElement).toBe(button);
  });

  it('presses by name only a button so named now, and the bell opens the reminder popover', async () => {
    const shell = new FakeShell(makeNote({ pinned: true }));
    const view = await mountPage(shell);
    shell.take();
    // Pinned meanwhile: no button offers "置顶" any more.
    for (const name of ['置顶', '提醒日期和时间', '"]']) window.__pelloraPress!(name);
    await advance();
    expect(shell.take()).toEqual([]);

    window.__pelloraPress!('设置提醒');
    await advance();
    expect(view.query('.reminder-popover')).toBeTruthy();
    expect(shell.take()).toEqual([]);
  });

  it('adopts the answer of an update, and keeps its state when the command fails', async () => {
    const shell = new FakeShell();
    const view = await mountPage(shell);
    await view.click(view.button('置顶'));
    expect(view.shell().className).toBe('note-shell color-yellow is-pinned');

    shell.fail('update_note', 'Note not found');
    await view.click(view.button('设为粉色便签'));
    expect(view.shell().className).toBe('note-shell color-yellow is-pinned');
  });
});

describe('presses', () => {
  const DRAG = 'shell:window.start_dragging';

  it('drags from the handle without letting it take focus or reach the shell', async () => {
    const shell = new FakeShell();
    const view = await mountPage(shell);
    shell.take();
    const event = await view.press(view.query('.drag-handle svg'));
    expect(event.defaultPrevented).toBe(true);
    expect(shell.take(DRAG)).toEqual([{ name: DRAG, args: {} }]);
  });

  it('drags from the empty toolbar but not from its buttons', async () => {
    const shell = new FakeShell();
    const view = await mountPage(shell);
    shell.take();
    await view.press(view.query('.toolbar-actions'));
    expect(shell.take(DRAG)).toEqual([{ name: DRAG, args: {} }]);
    await view.press(view.button('完成便签'));
    await view.press(view.query('.color-swatch'));
    expect(shell.take(DRAG)).toEqual([]);
  });

  it('sends an unpinned note to the back after reporting its placement', async () => {
    const shell = new FakeShell();
    const view = await mountPage(shell);
    shell.take();
    await view.press(view.query('.note-status'));
    expect(shell.take()).toEqual([
      { name: 'save_window_metrics', args: { metrics: { id: 'n1', x: 100, y: 50, width: 320, height: 260 } } },
      { name: 'send_notes_to_back', args: {} },
    ]);
  });

  it('leaves a pinned note where it is', async () => {
    const shell = new FakeShell(makeNote({ pinned: true }));
    const view = await mountPage(shell);
    shell.take();
    await view.press(view.shell());
    expect(shell.take(DRAG)).toEqual([]);
  });

  it('ignores presses in the editor and in the popover', async () => {
    const shell = new FakeShell();
    const view = await mountPage(shell);
    await view.click(view.button('设置提醒'));
    shell.take();
    await view.press(view.editor());
    await view.press(view.query('.reminder-popover'));
    await view.press(view.query('.custom-time input'));
    expect(shell.take(DRAG)).toEqual([]);
  });
});

describe('placement reports', () => {
  const REPORT = 'save_window_metrics';
  const PLACEMENT = 'shell:window.placement';
  const report = (x: number, y: number, width: number, height: number) => ({
    name: REPORT,
    args: { metrics: { id: 'n1', x, y, width, height } },
  });

  it('reports at the first tick, then only a changed placement, until the page goes away', async () => {
    const shell = new FakeShell();
    let x = -5;
    shell.answer(PLACEMENT, () => ({ x, y: 301, width: 641, height: 519, scaleFactor: 2 }));
    const view = await mountPage(shell);
    shell.take();

    await advance(2499);
    expect(shell.take()).toEqual([]);
    await advance(1);
    expect(shell.take()).toEqual([report(-2, 151, 321, 260)]);

    // Still read every tick; a pixel that rounds to the same logical unit is no move.
    x = -4;
    await advance(2 * 2500);
    expect(shell.take(PLACEMENT).map((call) => call.name)).toEqual([PLACEMENT, PLACEMENT]);

    x = 40;
    await advance(2500);
    expect(shell.take()).toEqual([report(20, 151, 321, 260)]);

    await view.unmount();
    expect(shell.take('shell:event.unlisten')).toEqual([{ name: 'shell:event.unlisten', args: { event: 'note-updated' } }]);
    await advance(10_000);
    expect(shell.calls).toEqual([]);
  });

  it.each([
    ['reading the placement', PLACEMENT, { x: 200, y: 100, width: 640, height: 520, scaleFactor: 2 }, []],
    ['storing it', REPORT, null, [report(100, 50, 320, 260), report(100, 50, 320, 260)]],
  ])('retries at the next tick after %s failed', async (_case, failing, working, sentWhileFailing) => {
    const shell = new FakeShell();
    shell.fail(failing, 'refused');
    const view = await mountPage(shell);
    shell.take();
    await advance(2 * 2500);
    expect(shell.take()).toEqual(sentWhileFailing);

    shell.answer(failing, () => working);
    await advance(2500);
    expect(shell.take()).toEqual([report(100, 50, 320, 260)]);
    await advance(2500);
    expect(shell.take()).toEqual([]);
    expect(view.shell().className).toBe('note-shell color-yellow');
  });

  it('lets the toolbar report an unchanged placement, and remembers what the toolbar reported', async () => {
    const shell = new FakeShell();
    let x = 200;
    shell.answer(PLACEMENT, () => ({ x, y: 100, width: 640, height: 520, scaleFactor: 2 }));
    const view = await mountPage(shell);
    shell.take();
    await advance(2500);
    expect(shell.take()).toEqual([report(100, 50, 320, 260)]);

    await view.click(view.button('收起便签'));
    expect(shell.take()).toEqual([report(100, 50, 320, 260), { name: 'hide_note', args: { id: 'n1' } }]);

    x = 300;
    await view.click(view.button('新建便签'));
    expect(shell.take()).toEqual([report(150, 50, 320, 260), { name: 'create_note', args: {} }]);
    await advance(2500);
    expect(shell.take()).toEqual([]);
  });
});
