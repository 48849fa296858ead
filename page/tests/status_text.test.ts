import { describe, expect, it } from 'vitest';
import { statusText, type SaveState } from '../src/status_text';
import { makeNote } from './fake_shell';

const now = new Date(2025, 7, 23, 8, 0).getTime();
const inAnHour = new Date(2025, 7, 23, 9, 5).getTime();

describe('statusText', () => {
  it.each<[string, ReturnType<typeof makeNote> | null, boolean, SaveState, string]>([
    ['no note yet', null, false, 'idle', ''],
    ['saving wins over a reminder', makeNote({ reminderAt: inAnHour }), false, 'saving', '保存中'],
    ['a failed save wins over a due reminder', makeNote({ reminderAt: now }), true, 'error', '保存失败'],
    ['a due reminder', makeNote({ reminderAt: now }), true, 'saved', '提醒已到'],
    ['a reminder still to come', makeNote({ reminderAt: inAnHour }), false, 'saved', '提醒 今天 09:05'],
    ['a past reminder not yet flagged due', makeNote({ reminderAt: now - 60_000 }), false, 'saved', '提醒 今天 07:59'],
    ['saved without a reminder', makeNote(), false, 'saved', '已保存'],
  ])('%s', (_case, note, isDue, saveState, expected) => {
    expect(statusText(note, isDue, saveState, now)).toBe(expected);
  });
});
