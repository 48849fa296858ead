import { hasReminder, type Note } from './note';
import { formatReminderTime } from './reminder_time';

export type SaveState = 'idle' | 'saving' | 'saved' | 'error';

export function statusText(note: Note | null, isDue: boolean, saveState: SaveState, now: number): string {
  if (!note) return '';
  if (saveState === 'saving') return '保存中';
  if (saveState === 'error') return '保存失败';
  if (hasReminder(note)) return isDue ? '提醒已到' : `提醒 ${formatReminderTime(note.reminderAt, now)}`;
  return '已保存';
}
