import { ACCESSIBLE_NAMES as NAMES } from './accessible_names';
import { hasReminder, type Note } from './note';
import { formatReminderTime } from './reminder_time';

export type SaveState = 'idle' | 'saving' | 'saved' | 'error';

export function statusText(note: Note | null, isDue: boolean, saveState: SaveState, now: number): string {
  if (!note) return '';
  if (saveState === 'saving') return NAMES.saving;
  if (saveState === 'error') return NAMES.saveFailed;
  if (hasReminder(note)) return isDue ? NAMES.reminderDue : `${NAMES.reminder} ${formatReminderTime(note.reminderAt, now)}`;
  return NAMES.saved;
}
