import { act } from 'preact/test-utils';
import { describe, expect, it, vi } from 'vitest';
import { FakeShell, makeNote } from './fake_shell';
import { advance, mountPage } from './mount';

const at = (month: number, day: number, hour: number, minute: number, second = 0, ms = 0, year = 2025) =>
  new Date(year, month - 1, day, hour, minute, second, ms).getTime();

async function openPopover(note = makeNote(), now = at(8, 23, 10, 23, 45)) {
  vi.useFakeTimers({ now });
  const shell = new FakeShell(note);
  const view = await mountPage(shell);
  await view.click(view.query('.state-action[data-tooltip$="提醒"]'));
  shell.take();
  const field = () => view.query<HTMLInputElement>('.custom-time input');
  const setField = async (value: string) => {
    field().value = value;
    await act(() => {
      field().dispatchEvent(new Event('input', { bubbles: true }));
    });
  };
  const submit = async () => {
    await act(() => {
      view.query<HTMLFormElement>('.custom-time-form').requestSubmit();
    });
    await advance();
  };
  const quick = (label: string) =>
    [...view.container.querySelectorAll<HTMLButtonElement>('.reminder-row button')].find(
      (button) => button.textContent === label,
    )!;
  const popover = () => view.container.querySelector('.reminder-popover');
  return { shell, view, field, setField, submit, quick, popover };
}

const sentReminders = (shell: FakeShell) => shell.take().map((call) => call.args.update);

describe('opening and closing', () => {
  it('opens with the next whole minute on a note without a reminder', async () => {
    const { view, field, quick, popover } = await openPopover();
    expect(view.shell().classList.contains('is-toolbar-visible')).toBe(true);
    expect([...view.query('.reminder-row').children].map((child) => child.textContent || child.getAttribute('aria-label'))).toEqual(['15m', '1h', '明早', '关闭']);
    expect(quick('15m').type).toBe('button');
    expect(field().value).toBe('2025-08-23T10:24');
    expect(field()).toMatchObject({ type: 'datetime-local', name: 'reminderAt', step: '60' });
    expect(field().getAttribute('aria-label')).toBe('提醒日期和时间');
    expect(field().title).toBe('已默认填入 1 分钟后，可直接修改日期或时间');
    expect(view.query('button[type="submit"]').textContent).toBe('设置');
    expect(view.container.querySelector('.clear-reminder')).toBeNull();

    await view.click(view.button('设置提醒'));
    expect(popover()).toBeNull();
    expect(view.shell().classList.contains('is-toolbar-visible')).toBe(false);
  });

  it('opens with the existing reminder, also when it is already due', async () => {
    const { field, view } = await openPopover(makeNote({ reminderAt: at(8, 23, 9, 5, 30), reminderFiredAt: at(8, 23, 9, 5, 30) }));
    expect(field().value).toBe('2025-08-23T09:05');
    expect(field().title).toBe('可直接修改日期或时间');
    expect(view.query('.clear-reminder').textContent).toBe('清除提醒');
  });

  it('closes with its close button, and the next opening starts without the message', async () => {
    const { view, submit, popover, field } = await openPopover();
    await act(() => {
      field().value = '';
    });
    await submit();
    const close = view.button('关闭');
    expect(close.title).toBe('关闭');
    expect(close.querySelector('svg')?.getAttribute('class')).toBe('lucide lucide-x');
    await view.click(close);
    expect(popover()).toBeNull();

    await view.click(view.button('设置提醒'));
    expect(view.container.querySelector('.custom-time-error')).toBeNull();
    expect(field().value).toBe('2025-08-23T10:24');
  });

  it('closes with Escape from its field or the editor, and other keys leave it open', async () => {
    const { view, field, popover } = await openPopover();
    const press = (target: Element, key: string) =>
      act(() => {
        target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
      });

    await press(field(), 'Enter');
    expect(popover()).not.toBeNull();
    await press(field(), 'Escape');
    expect(popover()).toBeNull();

    await view.click(view.button('设置提醒'));
    await press(view.query('textarea'), 'Escape');
    expect(popover()).toBeNull();
    expect(view.shell().classList.contains('is-toolbar-visible')).toBe(false);
  });
});

describe('quick choices', () => {
  it.each([
    ['15m', at(8, 23, 10, 0, 30, 250), at(8, 23, 10, 15, 30, 250), '2025-08-23T10:15'],
    ['1h', at(8, 23, 23, 30), at(8, 24, 0, 30), '2025-08-24T00:30'],
    ['明早', at(8, 31, 23, 59), at(9, 1, 9, 0), '2025-09-01T09:00'],
    ['明早', at(12, 31, 12, 0), at(1, 1, 9, 0, 0, 0, 2026), '2026-01-01T09:00'],
  ])('%s at %s sets the reminder, shows it and closes', async (label, now, expected, fieldValue) => {
    const { shell, view, quick, popover } = await openPopover(makeNote(), now);
    await view.click(quick(label));
    expect(sentReminders(shell)).toEqual([{ id: 'n1', reminderAt: expected, hidden: false }]);
    expect(popover()).toBeNull();
    expect(view.button('修改提醒').dataset.active).toBe('true');

    await view.click(view.button('修改提醒'));
    expect(view.query<HTMLInputElement>('.custom-time input').value).toBe(fieldValue);
  });

  it('stays open and quiet when the update fails', async () => {
    const { shell, view, quick, popover } = await openPopover();
    shell.fail('update_note', 'Note not found');
    await view.click(quick('1h'));
    expect(popover()).not.toBeNull();
    expect(view.container.querySelector('.custom-time-error')).toBeNull();
  });
});

describe('custom time', () => {
  it.each([
    ['an empty field', '', '请输入完整日期和时间'],
    ['the current minute', '2025-08-23T10:23', '请选择未来时间'],
    ['an earlier day', '2025-08-22T11:00', '请选择未来时间'],
  ])('refuses %s with a message', async (_case, value, message) => {
    const { shell, view, field, submit, popover } = await openPopover();
    await act(() => {
      field().value = value;
    });
    await submit();

    const error = view.query('.custom-time-error');
    expect(error).toMatchObject({ id: 'custom-reminder-error', textContent: message });
    expect(error.getAttribute('role')).toBe('alert');
    expect(field().getAttribute('aria-invalid')).toBe('true');
    expect(field().getAttribute('aria-describedby')).toBe('custom-reminder-error');
    expect(document.activeElement).toBe(field());
    expect(popover()).not.toBeNull();
    expect(shell.take()).toEqual([]);
  });

  it('clears the message as soon as the user types', async () => {
    const { view, field, setField, submit } = await openPopover();
    await setField('');
    await submit();
    await setField('2025-08-23T11:00');
    expect(view.container.querySelector('.custom-time-error')).toBeNull();
    expect(field().hasAttribute('aria-invalid')).toBe(false);
  });

  it('sets a future time typed into the field', async () => {
    const { shell, setField, submit, popover } = await openPopover();
    await setField('2025-08-24T07:30');
    await submit();
    expect(sentReminders(shell)).toEqual([{ id: 'n1', reminderAt: at(8, 24, 7, 30), hidden: false }]);
    expect(popover()).toBeNull();
  });

  it('keeps what the user typed when the reminder changes meanwhile, but follows it until then', async () => {
    const { view, field, setField } = await openPopover();
    await view.emit(makeNote({ reminderAt: at(8, 23, 18, 0) }));
    expect(field().value).toBe('2025-08-23T18:00');

    await setField('2025-08-24T07:30');
    await view.emit(makeNote({ reminderAt: at(8, 23, 19, 0) }));
    expect(field().value).toBe('2025-08-24T07:30');
  });
});

describe('removing', () => {
  it('clears the reminder, closes, and the bell and status follow', async () => {
    const { shell, view, popover } = await openPopover(makeNote({ reminderAt: at(8, 23, 12, 0) }));
    await view.click(view.query('.clear-reminder'));
    expect(sentReminders(shell)).toEqual([{ id: 'n1', clearReminder: true }]);
    expect(popover()).toBeNull();
    expect(view.button('设置提醒').getAttribute('aria-pressed')).toBe('false');
    expect(view.status()).toBe('已保存');
  });

  it('stays open when removing fails', async () => {
    const { shell, view, popover } = await openPopover(makeNote({ reminderAt: at(8, 23, 12, 0) }));
    shell.fail('update_note', 'Note not found');
    await view.click(view.query('.clear-reminder'));
    expect(popover()).not.toBeNull();
    expect(view.status()).toBe('提醒 今天 12:00');
  });
});
